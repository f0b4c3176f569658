// __FCIteratorBase: the interface of every object that hands other objects, one at a time, to a handler.
#pragma once

#include <cstdint>

#include "framework/fc_base.h"

class FCIteratorHandler;

class __FCIteratorBase : public __FCBase {
 public:
  // Hands objects to handler->Iterate until it answers false; returns how many it answered true for
  // (for a browser: the cells handled). The handler is borrowed.
  virtual int32_t ForEach(FCIteratorHandler* handler) = 0;
  // The first object for which the handler's IsMatch answers true, or null.
  virtual __FCBase* FindFirst(FCIteratorHandler* handler) = 0;
};
