// BrixolanPluginInterface: what a plug-in module's root object offers the host. The host finds it
// with qobject_cast by its interface identifier "BrixolanPluginInterface/1.0".
#pragma once

#include <QObject>
#include <QtPlugin>

#include "host/XMLNode.h"

class ActionItem;

class BrixolanPluginInterface {
 public:
  virtual ~BrixolanPluginInterface() {}                          // 0
  virtual ActionItem* createAction(int index, quint32 flags) = 0;  // 1: a new action, or null
  virtual void initialize() = 0;                                 // 2
  virtual double getVersion() = 0;                               // 3
  virtual void* optionalQuery1() = 0;                            // 4
  virtual void* optionalQuery2() = 0;                            // 5
  virtual void* optionalXmlQuery(XMLNode node) = 0;              // 6
};

#define BrixolanPluginInterface_iid "BrixolanPluginInterface/1.0"
Q_DECLARE_INTERFACE(BrixolanPluginInterface, BrixolanPluginInterface_iid)
