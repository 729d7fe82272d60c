// The `varnok` module a Python bot imports: the exchange header's constants and the type of
// the record its update(x) receives. Is: the Python view of one SExchange. Is not: the
// interpreter's start or the bot's loading (PythonBot.h).
#pragma once

#include <Python.h>

#include "Exchange.h"

namespace VK::Sandbox::Python {

// The module's init function, for PyImport_AppendInittab before the interpreter starts.
PyObject* InitVarnokModule();

// A new record object (varnok.Exchange) with no call bound; null with a Python error set.
PyObject* NewRecord();

// Points the record at the call about to be made; the cells array of an earlier call is let
// go, so each call's x.cells views that call's map.
void BindRecord(PyObject* record, SExchange* exchange);

}  // namespace VK::Sandbox::Python
