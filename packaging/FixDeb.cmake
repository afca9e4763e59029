# Run by CPack after it made the package (CPACK_POST_BUILD_SCRIPTS): fix-deb.sh on each .deb.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    execute_process(COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/fix-deb.sh" "${package}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "fix-deb.sh failed on ${package}")
    endif()
  endif()
endforeach()
