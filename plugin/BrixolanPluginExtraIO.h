// BrixolanPluginExtraIO: the module's root object. A QObject that implements the host's
// BrixolanPluginInterface; its catalogue hands out the module's actions by index:
// 0 ReadAlteryx, 1 SignatureCrypto, 2 WriteAlteryx, any other index null.
#pragma once

#include <QObject>

#include "host/BrixolanPluginInterface.h"

class BrixolanPluginExtraIO : public QObject, public BrixolanPluginInterface {
  Q_OBJECT
  Q_INTERFACES(BrixolanPluginInterface)

 public:
  BrixolanPluginExtraIO();
  ~BrixolanPluginExtraIO() override;

  ActionItem* createAction(int index, quint32 flags) override;
  void initialize() override;
  double getVersion() override;
  void* optionalQuery1() override;
  void* optionalQuery2() override;
  void* optionalXmlQuery(XMLNode node) override;
};
