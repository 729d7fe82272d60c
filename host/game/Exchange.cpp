// The exchange record and every call from the match into a plug-in.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "../diag/CallGuard.h"
#include "Game.h"

namespace VK {

void Format(char (&buffer)[EXCHANGE_TEXT_SIZE], const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
}

uint32_t FacingBit(int32_t dx, int32_t dy) {
    for (int i = 0; i < 8; ++i)
        if (DIRECTIONS[i][0] == dx && DIRECTIONS[i][1] == dy) return 1u << i;
    return 0;
}

bool CGame::IsInside(int64_t x, int64_t y) const {
    return map && x >= 0 && y >= 0 && x < map->width && y < map->height;
}

uint32_t& CGame::CellAt(int32_t x, int32_t y) {
    if (!IsInside(x, y)) {
        // A guard only: every caller tests bounds first. Reset in case one wrote to it.
        dummyCell = 0xFFFFFFFFu;
        return dummyCell;
    }
    return map->cells[int64_t{y} * map->width + x];
}

void CGame::SetText(const char* text) {
    if (!text) {  // most bot calls carry no text
        exchange.text[0] = '\0';
        return;
    }
    const size_t length = strnlen(text, EXCHANGE_TEXT_SIZE - 1);
    std::memmove(exchange.text, text, length);
    exchange.text[length] = '\0';
}

// Inline in CallBot, the call every bot turn goes through.
inline void CGame::RefreshCells() {
    exchange.cells = cellBuffer.get();
    if (!map || !cellBuffer) {
        exchange.mapId = exchange.width = exchange.height = 0;
        return;
    }
    exchange.mapId = map->id;
    exchange.width = map->width;
    exchange.height = map->height;
    std::memcpy(cellBuffer.get(), map->cells.get(), static_cast<size_t>(map->CellCount()) * sizeof(uint32_t));
}

void CGame::SwapTeamColours() {
    if (map && cellBuffer) SwapTeamColours(cellBuffer.get());
}

void CGame::SwapTeamColours(int32_t* cells) const {
    const int64_t count = map->CellCount();
    // Exactly one of the two flags set: exchange them; both or neither: leave the cell.
    for (int64_t i = 0; i < count; ++i)
        cells[i] ^= (((cells[i] >> 9) ^ (cells[i] >> 10)) & 1) * (CELL_BLUE | CELL_RED);
}

void CGame::CallBot(CBot& bot, int32_t code, int32_t a0, int32_t a1, int32_t a2, int32_t a3, const char* text) {
    exchange.args[0] = a0;
    exchange.args[1] = a1;
    exchange.args[2] = a2;
    exchange.args[3] = a3;
    exchange.command = code;
    SetText(text);
    if (bot.sandbox) [[unlikely]] {
        CallSandboxedBot(bot, true);
        return;
    }
    // Observers first: they read the command, not the cells, and are done before the copy.
    for (const auto& observer : observers) observer->BotCalling(*this, bot);
    RefreshCells();
    if (bot.swapsColours) SwapTeamColours();
    // The totals only decide the extra turns of shared time; without it the clock is not read.
    const uint32_t start = sharedTime ? tickCount() : 0;
    Diag::EnterCall(bot.callLabel, code);
    try {
        bot.update(&exchange);
    } catch (...) {
        Diag::LeaveCall();
        NotifyBotCalled(bot, 0, true);
        ReportBotFailure(bot);
        return;
    }
    Diag::LeaveCall();
    if (!sharedTime) {
        NotifyBotCalled(bot, 0, false);
        return;
    }
    // Every call costs its team at least one millisecond.
    const uint64_t charge = uint64_t{static_cast<uint32_t>(tickCount() - start)} + 1;
    const float spent = static_cast<float>(charge);
    if (bot.team == TEAM_BLUE) blueTime += spent;
    else if (bot.team == TEAM_RED) redTime += spent;
    bot.stats.ms += charge;
    NotifyBotCalled(bot, charge, false);
}

void CGame::NotifyBotCalled(const CBot& bot, uint64_t charge, bool threw) {
    for (const auto& observer : observers) observer->BotCalled(*this, bot, charge, threw);
}

void CGame::ReportBotFailure(CBot& bot) {
    ++bot.stats.failures;
    char message[EXCHANGE_TEXT_SIZE];
    Format(message, "%s BOT CAUSED AN UNKNOWN ERROR", bot.name.c_str());
    Render(message);
}

void CGame::SendRules(CBot& bot) {
    exchange.command = BOT_RULES;
    const int32_t values[EXCHANGE_ARG_COUNT] = {rules->grenadeDamage, rules->grenadeArea, rules->grenadeDuration,
                                                rules->bulletDamage,  rules->botLife,     rules->botGrenades,
                                                rules->chat};
    std::memcpy(exchange.args, values, sizeof values);
    if (bot.sandbox) {
        CallSandboxedBot(bot, false);
        return;
    }
    for (const auto& observer : observers) observer->BotCalling(*this, bot);
    Diag::EnterCall(bot.callLabel, BOT_RULES);
    try {
        bot.update(&exchange);
    } catch (...) {
        Diag::LeaveCall();
        NotifyBotCalled(bot, 0, true);
        ReportBotFailure(bot);
        return;
    }
    Diag::LeaveCall();
    NotifyBotCalled(bot, 0, false);
}

void CGame::CallRenderer(bool reportFailure) {
    if (!renderer) return;
    for (const auto& observer : observers) observer->RendererCalling(*this);
    Diag::EnterCall(renderer->callLabel, exchange.command);
    try {
        renderer->render(&exchange);
        Diag::LeaveCall();
    } catch (...) {
        Diag::LeaveCall();
        for (const auto& observer : observers) observer->RendererFailed(*this);
        // A renderer that fails again while hearing of its own failure is not told twice.
        if (!reportFailure || reportingRendererFailure) return;
        reportingRendererFailure = true;
        Render("UNKNOWN RENDERER ERROR");
        reportingRendererFailure = false;
    }
}

void CGame::DrawFrame() {
    ClearExchange();
    exchange.command = RENDER_FRAME;
    RefreshCells();
    CallRenderer(true);
}

void CGame::Render(const char* text) {
    const int32_t command = exchange.command;
    if (text) {
        ClearExchange();
        exchange.command = RENDER_TEXT;
        SetText(text);
        CallRenderer(true);
    } else if (renderingSpeed >= 0) {
        if (++frameCounter > renderingSpeed) {
            frameCounter = 0;
            DrawFrame();
        }
    } else {
        for (int64_t frame = 0; frame < -int64_t{renderingSpeed}; ++frame) DrawFrame();
    }
    exchange.command = command;
}

}  // namespace VK
