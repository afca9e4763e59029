// ActionItem: the base of every action that the host runs.
//
// The host drives an action in this order (ActionRunner holds it in one place):
//   setRunFunction();  prepareRun() (true: the run cannot start);
//   runFunction(action) again and again until it returns true; cleanUp().
// Each call that returns false has filled the row of output pin 0 and called
// setRowReadyForOutput(0); the host takes the row after the call returns and is done with its
// cells before the next call. A failing action logs, sets runStatus->statusCode to 5 and
// errorFlag, and returns true.
//
// The 17 virtual operations are declared in the host's slot order; actions override
// getTypeName, saveToXML, prepareRun, cleanUp, setRunFunction, the destructor and newInstance.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>
#include <vector>

#include "host/HostExport.h"
#include "host/OneRow.h"
#include "host/XMLNode.h"

class ActionItem;

// The host's global parameters: opaque to actions, which only pass the pointer on.
class GlobalParameters;

struct RunStatus {
  qint32 statusCode;
};

// A run function: false means "call again", true means the run is over (finished or failed).
typedef bool (*RunFunction)(ActionItem* action);

// What feeds an input pin: the next row, or null at the end. The row stays valid until the
// next call.
class BRIXOLAN_CORE_EXPORT RowSource {
 public:
  virtual ~RowSource();
  virtual const OneRow* nextRow() = 0;
};

class BRIXOLAN_CORE_EXPORT ActionItem {
 protected:
  ActionItem(XMLNode node, GlobalParameters* parameters);

 public:
  virtual const char* getTypeName() = 0;                                // 0
  virtual QStringList getAlternativeNames();                            // 1
  virtual ActionItem* clone(GlobalParameters* parameters);              // 2
  virtual void saveToXML(std::wostream& stream, QString name) = 0;      // 3
  virtual bool prepareRun();                                            // 4
  virtual bool cleanUp();                                               // 5
  virtual void setRunFunction() = 0;                                    // 6
  virtual void wakeAll();                                               // 7
  virtual float computeCompletion();                                    // 8
  virtual bool completionIn2Pass();                                     // 9
  virtual bool canRunInParallel();                                      // 10
  virtual bool fullTableRequiredToComputeMetas();                       // 11
  virtual QString getHDFile();                                          // 12
  virtual double getHDTime();                                           // 13
  virtual void clearHDFile();                                           // 14
  virtual ~ActionItem();                                                // 15
  virtual ActionItem* newInstance(XMLNode node, GlobalParameters* parameters) = 0;  // 16

  // Pins, as actions use them (pin arguments are 0).
  const OneRow* getNextRowFromInPin(int pin);
  OneRow* getOutputRowForOutputPin(int pin);  // never null
  void setRowReadyForOutput(int pin);

  // Writes the head of the action's element, "<TypeName name='...' version='...'", left open
  // for the action's attributes.
  void saveAI(std::wostream& stream, QString name, double version);

  // Host side: feeding input pins and taking output rows.
  void connectInputPin(int pin, RowSource* source);
  bool isRowReadyForOutput(int pin) const;
  void clearRowReady(int pin);

  int numberOfOutputPins;
  int numberOfInputPins;
  int auxPinCount;
  bool errorFlag;
  RunStatus* runStatus;
  RunFunction runFunction;

 protected:
  XMLNode xmlNode;
  GlobalParameters* globalParameters;

 private:
  RunStatus ownStatus;
  std::vector<std::unique_ptr<OneRow>> outputRows;
  std::vector<char> rowReady;
  std::vector<RowSource*> inputSources;
};
