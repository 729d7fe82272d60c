// The varnok module as a bot sees it: one interpreter in this process runs a bot file that
// executes each case's code with the record, and the test reads the record the host would.
#include <gtest/gtest.h>

#include <Python.h>

#include <array>
#include <cstring>
#include <new>
#include <string>

#include "sandbox/python/PythonBot.h"
#include "TempDir.h"

namespace VK::Sandbox::Python {
namespace {

// Every test shares one loaded bot: SetUpTestSuite loads it once, and Run swaps the module-level
// code that the bot's update executes before each call.
class VarnokModule : public ::testing::Test {
protected:
    // Writes a bot file whose update execs the global `code` with the record as `x`, plus varnok
    // and numpy, then loads it; a null function fails the suite with LoadBot's error text.
    static void SetUpTestSuite() {
        // Static so the directory and the bot file stay until the program exits, past every test.
        static TestSupport::TempDir dir;
        const std::string path = dir.Path() + "/probe.py";
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("import numpy, varnok\ncode = ''\ndef update(x):\n    exec(code, {'x': x, 'varnok': varnok, 'numpy': numpy})\n", file);
        std::fclose(file);
        std::string error;
        update = LoadBot(path, error);
        ASSERT_NE(update, nullptr) << error;
    }

    // Runs `code` in the bot's update with `record`.
    static void Run(const std::string& code, SExchange& record) {
        // The loaded bot file is looked up as module varnok_bot; the ASSERT returns before update
        // runs if it or the string is missing.
        PyObject* bot = PyImport_AddModule("varnok_bot");
        PyObject* text = PyUnicode_FromString(code.c_str());
        ASSERT_TRUE(bot && text);
        PyObject_SetAttrString(bot, "code", text);
        // SetAttr keeps its own reference to the string, so this one is released.
        Py_DECREF(text);
        update(&record);
    }

    static UpdateFunction update;
};

UpdateFunction VarnokModule::update = nullptr;

// Each case starts from args {0, 5, 0, 0, 0, 0, 0}. In the first, args[6] becomes 9 and args[0]
// becomes 5 + 1 = 6. The [::3] slice hits indices 0, 3 and 6. In the last, both comparisons hold,
// so `and` yields len(x.args), which is 7.
TEST_F(VarnokModule, ArgsAreWrittenInPlaceAndAllOrNothing) {
    struct SCase {
        const char* code;
        std::array<int32_t, 7> args;
    };
    const SCase cases[] = {
        {"x.args[-1] = 9; x.args[0] = x.args[1] + 1", {6, 5, 0, 0, 0, 0, 9}},
        {"x.args[0:4] = [1, 2, 3, 4]", {1, 2, 3, 4, 0, 0, 0}},
        {"x.args[::3] = (7, 8, 9)", {7, 5, 0, 8, 0, 0, 9}},
        {"x.args = range(10, 17)", {10, 11, 12, 13, 14, 15, 16}},
        {"x.args[2] = numpy.int64(-2**31)", {0, 5, INT32_MIN, 0, 0, 0, 0}},
        {"x.args[3] = x.args[1:3] == [5, 0] and list(x.args) == [0, 5, 0, 0, 0, 0, 0] and len(x.args)", {0, 5, 0, 7, 0, 0, 0}},
    };
    for (const SCase& c : cases) {
        SExchange record{};
        record.args[1] = 5;
        Run(c.code, record);
        EXPECT_EQ(std::to_array(record.args), c.args) << c.code;
    }
}

TEST_F(VarnokModule, WrongValuesRaiseAndLeaveTheRecordAlone) {
    // Each line raises: a slice given the wrong length, index 7, a value past int32, six or
    // non-integer items, a float command, bytes text, assigning width, deleting an item.
    for (const char* code : {"x.args[0:2] = [1]", "x.args[7] = 1", "x.args[0] = 2**31", "x.args = [1] * 6",
                             "x.args = [1, 2, 3, 4, 5, 6, 'a']", "x.command = 1.5", "x.text = b'bytes'",
                             "x.width = 3", "del x.args[0]"}) {
        SExchange record{};
        record.args[0] = 4;
        record.command = 2;
        EXPECT_THROW(Run(code, record), CPythonRaised) << code;
        // The starting values args[0] = 4 and command 2 must survive every failed assignment.
        EXPECT_EQ(std::to_array(record.args), (std::array<int32_t, 7>{4, 0, 0, 0, 0, 0, 0})) << code;
        EXPECT_EQ(record.command, 2) << code;
    }
}

TEST_F(VarnokModule, TextIsCutAtACharacterWithItsNul) {
    SExchange record{};
    std::memset(record.text, 'z', sizeof record.text);
    // 'é' is two UTF-8 bytes, so 511 of them make 1022 bytes and leave room for the NUL.
    Run("x.text = 'é' * 600", record);  // 1200 bytes: 511 characters fit
    EXPECT_EQ(strnlen(record.text, sizeof record.text), 1022u);
    EXPECT_EQ(std::string(record.text, 2), "é");
    Run("x.text = 'a' + 'b' * 2000", record);
    // 2001 one-byte characters are cut to 1023 plus the NUL.
    EXPECT_EQ(strnlen(record.text, sizeof record.text), 1023u);
}

TEST_F(VarnokModule, TextThatIsNotUtf8ComesBackUnchanged) {
    SExchange record{};
    // The five bytes are not UTF-8; len 5 shows each byte reads as one character and writes back
    // unchanged.
    std::strcpy(record.text, "\xff\xfe ok");
    Run("x.command = len(x.text); x.text = x.text + '!'", record);
    EXPECT_EQ(record.command, 5);
    EXPECT_STREQ(record.text, "\xff\xfe ok!");
}

TEST_F(VarnokModule, CellsViewTheCallsMapWithoutACopy) {
    int32_t cells[6] = {0, 1, 2, 3, 4, 5};
    SExchange record{};
    record.width = 3;
    record.height = 2;
    record.mapId = 8;
    record.cells = cells;
    // The cells form a 2 x 3 grid: c[1, 2] is cells[5] = 5, giving 5 * 100 + 8 = 508, and c[1, 0]
    // writes cells[3].
    Run("c = x.cells\n"
        "assert c.dtype == numpy.int32 and c.shape == (2, 3) and x.cells is c\n"
        "x.command = int(c[1, 2]) * 100 + x.map_id\n"
        "c[1, 0] = -7\n",
        record);
    EXPECT_EQ(record.command, 508);
    EXPECT_EQ(cells[3], -7);
    // The next call's array is a new view: reshaping the last one changes nothing.
    Run("x.cells.shape = (6,)", record);
    Run("x.command = x.cells.shape[0]", record);
    EXPECT_EQ(record.command, 2);

    // With no cells pointer, x.cells is None.
    SExchange noMap{};
    Run("x.command = 1 if x.cells is None else 0", noMap);
    EXPECT_EQ(noMap.command, 1);
}

TEST_F(VarnokModule, ExceptionsBecomeThrowsAndMemoryErrorTheMemoryLimit) {
    SExchange record{};
    // A Python exception reaches C++ as CPythonRaised, a MemoryError as std::bad_alloc, and later
    // calls still work.
    EXPECT_THROW(Run("raise KeyError('k')", record), CPythonRaised);
    EXPECT_THROW(Run("raise MemoryError", record), std::bad_alloc);
    Run("x.command = varnok.ACT_WAIT", record);  // and the bot plays on
    EXPECT_EQ(record.command, ACT_WAIT);
}

TEST_F(VarnokModule, ConstantsAreTheHeadersOwn) {
    SExchange record{};
    // DIRECTIONS is expected to hold 8 pairs, each unpacked into two args.
    Run("x.command = varnok.CELL_SHOT; x.args[0] = varnok.TEAM_RED; x.args[1] = varnok.EXCHANGE_TEXT_SIZE\n"
        "x.args[2] = len(varnok.DIRECTIONS); x.args[3], x.args[4] = varnok.DIRECTIONS[6]",
        record);
    EXPECT_EQ(record.command, CELL_SHOT);
    EXPECT_EQ(record.args[0], TEAM_RED);
    EXPECT_EQ(record.args[1], EXCHANGE_TEXT_SIZE);
    EXPECT_EQ(record.args[2], 8);
    EXPECT_EQ(record.args[3], DIRECTIONS[6][0]);
    EXPECT_EQ(record.args[4], DIRECTIONS[6][1]);
}

}  // namespace
}  // namespace VK::Sandbox::Python

#if defined(__SANITIZE_ADDRESS__)
// The interpreter is never finalized, here as in the helper: what it holds at exit is no leak.
extern "C" int __lsan_is_turned_off() { return 1; }
#endif
