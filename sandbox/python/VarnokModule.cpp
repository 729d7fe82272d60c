/*
 * Builds the varnok extension module: two static C types, Exchange wrapping the current SExchange
 * and Args presenting its seven arguments, plus the constants from ExchangeConstants.inc.
 * NewRecord makes the one record and BindRecord points it at each call's exchange. Every accessor
 * goes through Bound, which raises RuntimeError while nothing is bound. Args reads the exchange
 * through its record, and cells is a numpy view made lazily and dropped at each rebind.
 * InitVarnokModule must have run before NewRecord, because it readies both types.
 */
#include "VarnokModule.h"

// This must come before the numpy include, so the pre-1.7 deprecated API is hidden.
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>

#include <cstdint>
#include <cstring>

namespace VK::Sandbox::Python {

namespace {

// The Python object behind x. Its exchange is borrowed and replaced at each bind; cells and args
// are owned references.
struct SRecordObject {
    PyObject_HEAD
    SExchange* exchange;
    PyObject* cells;  // this call's array, made on first use
    // This record's one Args object, made with it and returned by every read of x.args.
    PyObject* args;
};

struct SArgsObject {
    PyObject_HEAD
    SRecordObject* record;
};

// Zero apart from their headers here; ReadyTypes fills the slots at module init.
PyTypeObject recordType = {PyVarObject_HEAD_INIT(nullptr, 0)};
PyTypeObject argsType = {PyVarObject_HEAD_INIT(nullptr, 0)};

// Null only from NewRecord until the first BindRecord; the error is then already set for the
// caller to return.
SExchange* Bound(SRecordObject* record) {
    if (!record->exchange) PyErr_SetString(PyExc_RuntimeError, "the record is only valid inside update(x)");
    return record->exchange;
}

// An int of the record: a Python int (or anything with __index__) that fits in 32 bits.
bool ToInt32(PyObject* value, const char* what, int32_t& out) {
    // A null value is a deletion passed to a setter, as in del x.command.
    if (!value) {
        PyErr_Format(PyExc_AttributeError, "%s cannot be deleted", what);
        return false;
    }
    // -1 is also a valid result, so PyErr_Occurred tells a real -1 from a failed conversion.
    const long long number = PyLong_AsLongLong(value);
    if (number == -1 && PyErr_Occurred()) return false;
    // Example: 2**31 converts to long long but fails here, and the message names both the field
    // and the value.
    if (number < INT32_MIN || number > INT32_MAX) {
        PyErr_Format(PyExc_OverflowError, "%s must fit in 32 bits, not %lld", what, number);
        return false;
    }
    out = static_cast<int32_t>(number);
    return true;
}

// --- varnok.Args: the record's seven arguments as a fixed-size sequence of ints.

Py_ssize_t ArgsLength(PyObject*) { return EXCHANGE_ARG_COUNT; }

// ArgsSubscript adds the length to negative keys before calling here, so -1 arrives as 6.
PyObject* ArgsItem(PyObject* self, Py_ssize_t index) {
    SExchange* exchange = Bound(reinterpret_cast<SArgsObject*>(self)->record);
    if (!exchange) return nullptr;
    if (index < 0 || index >= EXCHANGE_ARG_COUNT) {
        PyErr_SetString(PyExc_IndexError, "args index out of range");
        return nullptr;
    }
    return PyLong_FromLong(exchange->args[index]);
}

int ArgsSetItem(PyObject* self, Py_ssize_t index, PyObject* value) {
    SExchange* exchange = Bound(reinterpret_cast<SArgsObject*>(self)->record);
    if (!exchange) return -1;
    if (index < 0 || index >= EXCHANGE_ARG_COUNT) {
        PyErr_SetString(PyExc_IndexError, "args index out of range");
        return -1;
    }
    // A null value means del x.args[i], which the fixed length rules out.
    if (!value) {
        PyErr_SetString(PyExc_TypeError, "args has always 7 items: none can be deleted");
        return -1;
    }
    int32_t number = 0;
    if (!ToInt32(value, "an args item", number)) return -1;
    exchange->args[index] = number;
    return 0;
}

// Index or slice; a slice gives a list.
PyObject* ArgsSubscript(PyObject* self, PyObject* key) {
    if (PySlice_Check(key)) {
        Py_ssize_t start = 0, stop = 0, step = 0;
        if (PySlice_Unpack(key, &start, &stop, &step) < 0) return nullptr;
        // Indices are clamped to the 7 items and the count is returned. For example, [5:] gives
        // start 5 and count 2, and [::-3] gives start 6 and the items 6, 3, 0.
        const Py_ssize_t count = PySlice_AdjustIndices(EXCHANGE_ARG_COUNT, &start, &stop, step);
        // If allocation fails, the loop is skipped and null is returned with the error set.
        PyObject* list = PyList_New(count);
        for (Py_ssize_t i = 0; list && i < count; ++i) {
            PyObject* item = ArgsItem(self, start + i * step);
            // An unbound record fails on the first item, and the partly filled list is released.
            if (!item) {
                Py_CLEAR(list);
                break;
            }
            PyList_SET_ITEM(list, i, item);
        }
        return list;
    }
    // A key that is not an integer raises TypeError; one too large for Py_ssize_t raises
    // IndexError.
    Py_ssize_t index = PyNumber_AsSsize_t(key, PyExc_IndexError);
    if (index == -1 && PyErr_Occurred()) return nullptr;
    // Negative keys wrap once: -1 becomes 6, while -8 becomes -1 and ArgsItem raises IndexError.
    if (index < 0) index += EXCHANGE_ARG_COUNT;
    return ArgsItem(self, index);
}

// Takes the items of a sequence of exactly `count` ints into `out`.
bool TakeInts(PyObject* value, Py_ssize_t count, int32_t* out) {
    // Lists and tuples are used as they are, other iterables are first copied into a list, and
    // anything else raises TypeError with this message.
    PyObject* items = PySequence_Fast(value, "args takes a sequence of ints");
    if (!items) return false;
    bool ok = PySequence_Fast_GET_SIZE(items) == count;
    if (!ok) PyErr_Format(PyExc_ValueError, "expected %zd ints, got %zd", count, PySequence_Fast_GET_SIZE(items));
    // Stops at the first bad item; the caller copies from out only after a full success.
    for (Py_ssize_t i = 0; ok && i < count; ++i) ok = ToInt32(PySequence_Fast_GET_ITEM(items, i), "an args item", out[i]);
    Py_DECREF(items);
    return ok;
}

int ArgsAssignSubscript(PyObject* self, PyObject* key, PyObject* value) {
    // An int key takes the single-item path, with the same wrap of negative keys as ArgsSubscript.
    if (!PySlice_Check(key)) {
        Py_ssize_t index = PyNumber_AsSsize_t(key, PyExc_IndexError);
        if (index == -1 && PyErr_Occurred()) return -1;
        if (index < 0) index += EXCHANGE_ARG_COUNT;
        return ArgsSetItem(self, index, value);
    }
    SExchange* exchange = Bound(reinterpret_cast<SArgsObject*>(self)->record);
    if (!exchange) return -1;
    if (!value) {
        PyErr_SetString(PyExc_TypeError, "args has always 7 items: none can be deleted");
        return -1;
    }
    Py_ssize_t start = 0, stop = 0, step = 0;
    if (PySlice_Unpack(key, &start, &stop, &step) < 0) return -1;
    // The value must have exactly count items: unlike a list, x.args[0:2] = [1] raises ValueError
    // instead of resizing.
    const Py_ssize_t count = PySlice_AdjustIndices(EXCHANGE_ARG_COUNT, &start, &stop, step);
    int32_t numbers[EXCHANGE_ARG_COUNT] = {};
    // All or nothing: a bad item leaves the arguments as they were.
    if (!TakeInts(value, count, numbers)) return -1;
    // Writes follow the slice's step: x.args[::2] = four ints writes indices 0, 2, 4 and 6.
    for (Py_ssize_t i = 0; i < count; ++i) exchange->args[start + i * step] = numbers[i];
    return 0;
}

PyObject* ArgsList(PyObject* self) {
    // A full [:] slice, so the list is built by ArgsSubscript.
    PyObject* all = PySlice_New(nullptr, nullptr, nullptr);
    if (!all) return nullptr;
    PyObject* list = ArgsSubscript(self, all);
    Py_DECREF(all);
    return list;
}

PyObject* ArgsListRepr(PyObject* self) {
    PyObject* list = ArgsList(self);
    if (!list) return nullptr;
    PyObject* text = PyObject_Repr(list);
    Py_DECREF(list);
    return text;
}

// Compares like a list of ints: x.args == [3, 4, 0, 0, 0, 0, 0].
PyObject* ArgsCompare(PyObject* self, PyObject* other, int op) {
    PyObject* list = ArgsList(self);
    if (!list) return nullptr;
    // Another Args is turned into a list; anything else is compared as it is. Both branches hold
    // one reference, which is released below, and x.args == (3, 4, 0, 0, 0, 0, 0) is False, as it
    // would be for a list.
    PyObject* otherList = PyObject_TypeCheck(other, &argsType) ? ArgsList(other) : (Py_INCREF(other), other);
    if (!otherList) {
        Py_DECREF(list);
        return nullptr;
    }
    PyObject* result = PyObject_RichCompare(list, otherList, op);
    Py_DECREF(list);
    Py_DECREF(otherList);
    return result;
}

// Drops the reference to the record taken in NewRecord.
void ArgsDealloc(PyObject* self) {
    Py_XDECREF(reinterpret_cast<SArgsObject*>(self)->record);
    Py_TYPE(self)->tp_free(self);
}

// Filled in by ReadyTypes; the mapping slots take precedence for x.args[key].
PySequenceMethods argsSequence = {};
PyMappingMethods argsMapping = {};

// --- varnok.Exchange: the record of one call.

PyObject* GetCommand(PyObject* self, void*) {
    SExchange* exchange = Bound(reinterpret_cast<SRecordObject*>(self));
    return exchange ? PyLong_FromLong(exchange->command) : nullptr;
}

// ToInt32 writes only on success, so a bad value leaves command unchanged.
int SetCommand(PyObject* self, PyObject* value, void*) {
    SExchange* exchange = Bound(reinterpret_cast<SRecordObject*>(self));
    return exchange && ToInt32(value, "command", exchange->command) ? 0 : -1;
}

// The header fields, read-only: offsets into SExchange.
PyObject* GetHeader(PyObject* self, void* field) {
    SExchange* exchange = Bound(reinterpret_cast<SRecordObject*>(self));
    if (!exchange) return nullptr;
    int32_t value = 0;
    // The closure carries the field's byte offset, e.g. offsetof(SExchange, mapId) for map_id;
    // memcpy reads the int32 without relying on alignment.
    std::memcpy(&value, reinterpret_cast<const char*>(exchange) + reinterpret_cast<uintptr_t>(field), sizeof value);
    return PyLong_FromLong(value);
}

// No binding is needed here: the Args object exists from NewRecord on and checks the binding
// itself when used.
PyObject* GetArgs(PyObject* self, void*) {
    auto* record = reinterpret_cast<SRecordObject*>(self);
    Py_INCREF(record->args);
    return record->args;
}

// x.args = seq replaces all seven at once and needs exactly seven ints; the exchange is written
// only after every item has converted.
int SetArgs(PyObject* self, PyObject* value, void*) {
    SExchange* exchange = Bound(reinterpret_cast<SRecordObject*>(self));
    if (!exchange) return -1;
    if (!value) {
        PyErr_SetString(PyExc_AttributeError, "args cannot be deleted");
        return -1;
    }
    int32_t numbers[EXCHANGE_ARG_COUNT] = {};
    if (!TakeInts(value, EXCHANGE_ARG_COUNT, numbers)) return -1;
    std::memcpy(exchange->args, numbers, sizeof numbers);
    return 0;
}

// Text from other bots may be any bytes: undecodable ones come back as the same bytes
// when the str is assigned again.
PyObject* GetText(PyObject* self, void*) {
    SExchange* exchange = Bound(reinterpret_cast<SRecordObject*>(self));
    if (!exchange) return nullptr;
    // Reads up to the first NUL, but never past EXCHANGE_TEXT_SIZE - 1 bytes, so a text with no
    // terminator still stays in range.
    const size_t length = strnlen(exchange->text, EXCHANGE_TEXT_SIZE - 1);
    // surrogateescape turns each undecodable byte into a lone surrogate, which SetText turns back
    // into the same byte.
    return PyUnicode_DecodeUTF8(exchange->text, static_cast<Py_ssize_t>(length), "surrogateescape");
}

int SetText(PyObject* self, PyObject* value, void*) {
    SExchange* exchange = Bound(reinterpret_cast<SRecordObject*>(self));
    if (!exchange) return -1;
    // Bytes objects are refused, and a deletion arrives as null and gets the same TypeError.
    if (!value || !PyUnicode_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "text must be a str");
        return -1;
    }
    PyObject* bytes = PyUnicode_AsEncodedString(value, "utf-8", "surrogateescape");
    if (!bytes) return -1;
    size_t length = static_cast<size_t>(PyBytes_GET_SIZE(bytes));
    const char* data = PyBytes_AS_STRING(bytes);
    // Example with the 1023-byte limit: if byte 1023 is a continuation byte, the character
    // starting at 1022 would be split, so length steps back to 1022 and that character is left out
    // whole.
    if (length > EXCHANGE_TEXT_SIZE - 1) {
        // Cut where a character starts, so the text stays valid UTF-8.
        length = EXCHANGE_TEXT_SIZE - 1;
        while (length > 0 && (static_cast<unsigned char>(data[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(exchange->text, data, length);
    exchange->text[length] = '\0';
    Py_DECREF(bytes);
    return 0;
}

PyObject* GetCells(PyObject* self, void*) {
    auto* record = reinterpret_cast<SRecordObject*>(self);
    SExchange* exchange = Bound(record);
    if (!exchange) return nullptr;
    // Made once per binding and cached; BindRecord clears the cache, so each call sees its own
    // cells.
    if (!record->cells) {
        // With no map the result is None and nothing is cached, so every access checks again.
        if (!exchange->cells || exchange->width <= 0 || exchange->height <= 0) Py_RETURN_NONE;
        // Rows first, so x.cells[r, c] is row r, column c. NPY_ARRAY_CARRAY makes the view
        // writable, so assignments go straight into the exchange's cells.
        npy_intp dims[2] = {exchange->height, exchange->width};
        // A view of the call's cells, no copy: valid during this call only.
        record->cells = PyArray_New(&PyArray_Type, 2, dims, NPY_INT32, nullptr, exchange->cells, 0, NPY_ARRAY_CARRAY,
                                    nullptr);
        if (!record->cells) return nullptr;
    }
    Py_INCREF(record->cells);
    return record->cells;
}

// Reads exchange directly instead of through Bound, so repr never raises, even before the first
// binding.
PyObject* RecordRepr(PyObject* self) {
    SExchange* exchange = reinterpret_cast<SRecordObject*>(self)->exchange;
    if (!exchange) return PyUnicode_FromString("<varnok.Exchange, no call>");
    return PyUnicode_FromFormat("<varnok.Exchange command=%d map_id=%d width=%d height=%d>", exchange->command,
                                exchange->mapId, exchange->width, exchange->height);
}

// args can be null here when NewRecord failed before making it.
void RecordDealloc(PyObject* self) {
    auto* record = reinterpret_cast<SRecordObject*>(self);
    Py_XDECREF(record->cells);
    Py_XDECREF(record->args);
    Py_TYPE(self)->tp_free(self);
}

// Packs an offset into the getter's void* closure; GetHeader turns it back into an offset.
void* FieldOffset(size_t offset) { return reinterpret_cast<void*>(static_cast<uintptr_t>(offset)); }

// map_id, width, height and cells have no setter, so assigning to them raises AttributeError; the
// entry of nulls ends the table.
PyGetSetDef recordFields[] = {
    {"command", GetCommand, SetCommand, "the command code; a bot answers BOT_JOIN and BOT_TURN here", nullptr},
    {"map_id", GetHeader, nullptr, "the map's id; 0 when the call carries no map", FieldOffset(offsetof(SExchange, mapId))},
    {"width", GetHeader, nullptr, "the map's width; 0 without a map", FieldOffset(offsetof(SExchange, width))},
    {"height", GetHeader, nullptr, "the map's height; 0 without a map", FieldOffset(offsetof(SExchange, height))},
    {"args", GetArgs, SetArgs, "the seven int arguments, writable", nullptr},
    {"text", GetText, SetText, "the text; stored as UTF-8, cut to 1023 bytes", nullptr},
    {"cells", GetCells, nullptr, "numpy int32 array (height, width) viewing this call's cells, or None", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

// Each macro use in ExchangeConstants.inc adds one module attribute; once ok turns false, the
// remaining ones are skipped.
bool AddConstants(PyObject* module) {
    bool ok = true;
// An int constant under its C name.
#define VARNOK_NUMBER(name) ok = ok && PyModule_AddIntConstant(module, #name, name) == 0;
// A table of int pairs becomes a tuple of 2-tuples: {{1, 2}, {3, 4}} gives ((1, 2), (3, 4)).
// PyModule_AddObject takes the tuple only on success, so it is released here on failure.
#define VARNOK_PAIRS(name)                                                                  \
    if (ok) {                                                                               \
        constexpr size_t count = sizeof name / sizeof name[0];                              \
        PyObject* pairs = PyTuple_New(count);                                               \
        for (size_t i = 0; pairs && i < count; ++i) {                                       \
            PyObject* pair = Py_BuildValue("(ii)", name[i][0], name[i][1]);                 \
            if (!pair) {                                                                    \
                Py_CLEAR(pairs);                                                            \
                break;                                                                      \
            }                                                                               \
            PyTuple_SET_ITEM(pairs, static_cast<Py_ssize_t>(i), pair);                      \
        }                                                                                   \
        ok = pairs && PyModule_AddObject(module, #name, pairs) == 0;                       \
        if (!ok) Py_XDECREF(pairs);                                                         \
    }
#include "ExchangeConstants.inc"
#undef VARNOK_NUMBER
#undef VARNOK_PAIRS
    return ok;
}

// Slots are set at run time; PyType_Ready must succeed for both types before any object is made.
bool ReadyTypes() {
    argsSequence.sq_length = ArgsLength;
    argsSequence.sq_item = ArgsItem;
    argsSequence.sq_ass_item = ArgsSetItem;
    argsMapping.mp_length = ArgsLength;
    argsMapping.mp_subscript = ArgsSubscript;
    argsMapping.mp_ass_subscript = ArgsAssignSubscript;
    argsType.tp_name = "varnok.Args";
    argsType.tp_basicsize = sizeof(SArgsObject);
    // Py_TPFLAGS_SEQUENCE makes match statements treat an Args as a sequence.
    argsType.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_SEQUENCE;
    argsType.tp_doc = "The seven int arguments of the record, writable in place.";
    argsType.tp_as_sequence = &argsSequence;
    argsType.tp_as_mapping = &argsMapping;
    argsType.tp_repr = ArgsListRepr;
    argsType.tp_richcompare = ArgsCompare;
    // Unhashable, because its contents change and it compares by value.
    argsType.tp_hash = PyObject_HashNotImplemented;
    argsType.tp_dealloc = ArgsDealloc;

    recordType.tp_name = "varnok.Exchange";
    recordType.tp_basicsize = sizeof(SRecordObject);
    recordType.tp_flags = Py_TPFLAGS_DEFAULT;
    recordType.tp_doc = "The record of one call of update(x).";
    recordType.tp_getset = recordFields;
    recordType.tp_repr = RecordRepr;
    recordType.tp_dealloc = RecordDealloc;
    return PyType_Ready(&argsType) == 0 && PyType_Ready(&recordType) == 0;
}

// A size of -1 means the module keeps its state in globals and gives no per-interpreter state.
PyModuleDef moduleDef = {PyModuleDef_HEAD_INIT, "varnok",
                         "The Varnok exchange: constants of Exchange.h and the record of update(x).", -1,
                         nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

PyObject* InitVarnokModule() {
    // Loads numpy's C API table, which PyArray_New in GetCells needs; if it fails, importing
    // varnok fails with numpy's error set.
    if (_import_array() < 0) return nullptr;
    if (!ReadyTypes()) return nullptr;
    PyObject* module = PyModule_Create(&moduleDef);
    if (!module) return nullptr;
    // AddObjectRef takes its own references and leaves ours, so the static types need no extra
    // increfs; on failure the half-filled module is dropped.
    if (!AddConstants(module) || PyModule_AddObjectRef(module, "Exchange", reinterpret_cast<PyObject*>(&recordType)) < 0 ||
        PyModule_AddObjectRef(module, "Args", reinterpret_cast<PyObject*>(&argsType)) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}

PyObject* NewRecord() {
    auto* record = PyObject_New(SRecordObject, &recordType);
    if (!record) return nullptr;
    // Set before any failure path, since RecordDealloc reads cells and args.
    record->exchange = nullptr;
    record->cells = nullptr;
    auto* args = PyObject_New(SArgsObject, &argsType);
    if (!args) {
        record->args = nullptr;
        Py_DECREF(record);
        return nullptr;
    }
    // The Args takes its own reference to the record; the reference returned belongs to the
    // caller.
    Py_INCREF(record);
    args->record = record;
    record->args = reinterpret_cast<PyObject*>(args);
    return reinterpret_cast<PyObject*>(record);
}

void BindRecord(PyObject* self, SExchange* exchange) {
    auto* record = reinterpret_cast<SRecordObject*>(self);
    record->exchange = exchange;
    // The previous call's array views that call's cells, so it is dropped here; x.cells builds a
    // new view when it is next read.
    Py_CLEAR(record->cells);
}

}  // namespace VK::Sandbox::Python
