#include "PythonBot.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>

#include "VarnokModule.h"

namespace VK::Sandbox::Python {

namespace {

// The bot module's name: fixed, so that a bot file named like a standard module (random.py)
// does not take that module's place.
constexpr const char* moduleName = "varnok_bot";

PyObject* updateFunction = nullptr;
PyObject* record = nullptr;

// The host prints the reason on its standard error: one line, no control characters.
std::string Printable(std::string text) {
    constexpr size_t limit = 300;
    if (text.size() > limit) text = text.substr(0, limit) + "...";
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

std::string Str(PyObject* object) {
    if (!object) return "";
    PyObject* text = PyObject_Str(object);
    const char* utf8 = text ? PyUnicode_AsUTF8(text) : nullptr;
    std::string result = utf8 ? utf8 : "";
    Py_XDECREF(text);
    PyErr_Clear();
    return result;
}

long IntAttribute(PyObject* object, const char* name) {
    PyObject* value = PyObject_GetAttrString(object, name);
    const long number = value && PyLong_Check(value) ? PyLong_AsLong(value) : 0;
    Py_XDECREF(value);
    PyErr_Clear();
    return number;
}

// The frame of the traceback that is the deepest in the bot's file, else the deepest.
void DeepestFrame(PyObject* traceback, const std::string& path, std::string& file, long& line) {
    for (PyObject* at = traceback; at && at != Py_None;) {
        PyObject* frame = PyObject_GetAttrString(at, "tb_frame");
        PyCodeObject* code = frame && PyFrame_Check(frame) ? PyFrame_GetCode(reinterpret_cast<PyFrameObject*>(frame)) : nullptr;
        const std::string name = code ? Str(code->co_filename) : "";
        if (file != path || name == path) {
            file = name;
            line = IntAttribute(at, "tb_lineno");
        }
        Py_XDECREF(code);
        Py_XDECREF(frame);
        PyObject* next = PyObject_GetAttrString(at, "tb_next");
        Py_XDECREF(next);  // the traceback object keeps it alive
        at = next;
    }
    PyErr_Clear();
}

// The pending exception as the one line of a bot that failed to import.
std::string DescribeImportError(const std::string& path) {
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    std::string file, message;
    long line = 0;
    if (value && PyErr_GivenExceptionMatches(type, PyExc_SyntaxError)) {
        PyObject* name = PyObject_GetAttrString(value, "filename");
        file = Str(name);
        Py_XDECREF(name);
        PyObject* msg = PyObject_GetAttrString(value, "msg");
        message = Str(msg);
        Py_XDECREF(msg);
        line = IntAttribute(value, "lineno");
    } else {
        DeepestFrame(traceback, path, file, line);
        message = Str(value);
    }
    std::string where;
    if (!file.empty() && file != path) where = file + " ";
    if (line > 0) where += "line " + std::to_string(line) + ": ";
    const std::string typeName = type ? reinterpret_cast<PyTypeObject*>(type)->tp_name : "error";
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return Printable(where + typeName + (message.empty() ? "" : ": " + message));
}

int CallUpdate(SExchange* exchange) {
    BindRecord(record, exchange);
    PyObject* result = PyObject_CallOneArg(updateFunction, record);
    if (result) {
        Py_DECREF(result);
        return 0;
    }
    const bool memory = PyErr_ExceptionMatches(PyExc_MemoryError);
    // The traceback, with file and line, goes where the bot's output goes. SystemExit
    // ends the process, as exit() in a C bot.
    PyErr_PrintEx(0);
    if (memory) throw std::bad_alloc();
    throw CPythonRaised{};
}

bool StartInterpreter(std::string& error) {
    // One thread for numpy's linear algebra: the bot's process may not start more.
    setenv("OPENBLAS_NUM_THREADS", "1", 1);
    setenv("OMP_NUM_THREADS", "1", 1);
    setenv("MKL_NUM_THREADS", "1", 1);
    if (PyImport_AppendInittab("varnok", &InitVarnokModule) != 0) {
        error = "the Python interpreter did not start";
        return false;
    }
    PyPreConfig preconfig;
    PyPreConfig_InitIsolatedConfig(&preconfig);
    preconfig.utf8_mode = 1;
    PyStatus status = Py_PreInitialize(&preconfig);
    if (PyStatus_Exception(status)) {
        error = std::string("the Python interpreter did not start: ") + (status.err_msg ? status.err_msg : "");
        return false;
    }
    // Isolated: no PYTHON* variables of the host, no user site, no current directory on
    // the path. The system's packages (numpy) stay importable.
    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    config.install_signal_handlers = 0;  // the helper's own handlers stay
    config.write_bytecode = 0;
    config.buffered_stdio = 0;           // print is written at once, in order with the host
    config.site_import = 1;
    status = PyConfig_SetBytesString(&config, &config.home, VARNOK_PYTHON_HOME);
    if (!PyStatus_Exception(status)) status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status)) {
        error = std::string("the Python interpreter did not start: ") + (status.err_msg ? status.err_msg : "");
        return false;
    }
    // numpy is imported before the bot runs, so the first call with a map costs no more.
    PyObject* varnok = PyImport_ImportModule("varnok");
    if (!varnok) {
        error = "the varnok module did not load: " + DescribeImportError("");
        return false;
    }
    Py_DECREF(varnok);
    return true;
}

bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

// Runs the bot file as the module varnok_bot; its update, or null with `error` set.
PyObject* ImportBot(const std::string& path, std::string& error) {
    std::string source;
    if (!ReadFile(path, source)) {
        error = "cannot read it";
        return nullptr;
    }
    PyObject* code = Py_CompileStringExFlags(source.c_str(), path.c_str(), Py_file_input, nullptr, -1);
    PyObject* module = code ? PyImport_AddModule(moduleName) : nullptr;  // borrowed, held by sys.modules
    PyObject* names = module ? PyModule_GetDict(module) : nullptr;
    PyObject* file = names ? PyUnicode_DecodeFSDefault(path.c_str()) : nullptr;
    bool ok = file && PyDict_SetItemString(names, "__file__", file) == 0 &&
              PyDict_SetItemString(names, "__builtins__", PyEval_GetBuiltins()) == 0;
    PyObject* result = ok ? PyEval_EvalCode(code, names, names) : nullptr;
    Py_XDECREF(file);
    Py_XDECREF(code);
    if (!result) {
        error = DescribeImportError(path);
        return nullptr;
    }
    Py_DECREF(result);
    PyObject* update = PyDict_GetItemString(names, "update");
    if (!update) {
        error = "it defines no update(x)";
        return nullptr;
    }
    if (!PyCallable_Check(update)) {
        error = "its update is not a function";
        return nullptr;
    }
    Py_INCREF(update);
    return update;
}

}  // namespace

UpdateFunction LoadBot(const std::string& path, std::string& error) {
    error.clear();
    if (!StartInterpreter(error)) return nullptr;
    updateFunction = ImportBot(path, error);
    if (!updateFunction) return nullptr;
    record = NewRecord();
    if (!record) {
        error = DescribeImportError(path);
        return nullptr;
    }
    return &CallUpdate;
}

}  // namespace VK::Sandbox::Python
