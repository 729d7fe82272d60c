// The exchange record and every call from the match into a plug-in.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <ostream>
#include <string_view>

#include "Game.h"
#include "tools/CallWatch.h"
#include "tools/StopRequest.h"
#include "tools/TerminalText.h"

namespace VK {

void Format(char (&buffer)[EXCHANGE_TEXT_SIZE], const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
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

void CGame::RefreshCells() {
    exchange.cells = cellBuffer.get();
    const SMap* live = cellBuffer ? map.get() : nullptr;
    SetMapHeader(exchange, live);
    if (live) CopyMapForBot(*live, cellBuffer.get(), false);
}

void CGame::CallBot(CBot& bot, int32_t code, int32_t a0, int32_t a1, int32_t a2, int32_t a3, const char* text) {
    exchange.args[0] = a0;
    exchange.args[1] = a1;
    exchange.args[2] = a2;
    exchange.args[3] = a3;
    exchange.command = code;
    SetText(text);
    CallThroughLink(bot, true);
}

void CGame::SendRules(CBot& bot) {
    exchange.command = BOT_RULES;
    const int32_t values[EXCHANGE_ARG_COUNT] = {rules->grenadeDamage, rules->grenadeArea, rules->grenadeDuration,
                                                rules->bulletDamage,  rules->botLife,     rules->botGrenades,
                                                rules->chat};
    std::memcpy(exchange.args, values, sizeof values);
    CallThroughLink(bot, false);
}

void CGame::CallThroughLink(CBot& bot, bool withMap) {
    IBotLink& link = *bot.link;
    if (link.Gone()) [[unlikely]] {  // out of the match: no call, and no answer to act on
        ClearExchange();
        return;
    }
    if (settings.stopRequest && NoticeStop(nullptr)) [[unlikely]] {  // stopped: no bot is called again
        ClearExchange();
        return;
    }
    const int32_t code = exchange.command;
    observers.Tell(&IMatchObserver::BotCalling, *this, bot);
    // The totals only decide the extra turns of shared time; without it the clock is not
    // read, unless a stop request may have to weigh the sides' time.
    const bool timed = withMap && settings.sharedTime;
    const SBotLinkCall call{exchange, cellBuffer.get(), map.get(), withMap, bot.swapsColours,
                            timed || settings.stopRequest ? tickCount : nullptr};
    const SBotLinkAnswer answer = link.Call(call);
    if (settings.stopRequest) [[unlikely]] {
        (bot.team == TEAM_BLUE ? stop.blueMs : stop.redMs) += uint64_t{answer.ms} + 1;
        NoticeStop(&bot);
    }
    if (answer.wrote) [[unlikely]]
        TellBotOutput(bot);
    if (answer.outcome == EBotCallOutcome::threw) {
        observers.Tell(&IMatchObserver::BotCalled, *this, bot, uint64_t{0}, true);
        ReportBotFailure(bot);
        return;
    }
    uint64_t charge = 0;
    if (timed) {
        // Every call costs its team at least one millisecond.
        charge = uint64_t{answer.ms} + 1;
        const float spent = static_cast<float>(charge);
        if (bot.team == TEAM_BLUE) blueTime += spent;
        else if (bot.team == TEAM_RED) redTime += spent;
        bot.stats.ms += charge;
    }
    if (answer.outcome == EBotCallOutcome::returned) [[likely]] {
        observers.Tell(&IMatchObserver::BotCalled, *this, bot, charge, false);
        return;
    }
    BotLinkFailed(bot, code, charge);
}

bool CGame::NoticeStop(const CBot* called) {
    if (!stop.stopped && Tools::StopRequested()) {
        stop.stopped = true;
        stop.calling = called;
    }
    return stop.stopped;
}

void CGame::TellBotOutput(CBot& bot) {
    const bool cut = bot.link->TakeOutput(botOutput);
    const auto tell = [&](std::string_view text) {
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();  // a last line without its line feed
            observers.Tell(&IMatchObserver::BotWrote, *this, bot, text.substr(start, end - start));
            start = end + 1;
        }
    };
    tell(botOutput);
    if (cut) tell(OutputCutLine());
}

void CGame::BotLinkFailed(CBot& bot, int32_t code, uint64_t charge) {
    bot.failureReason = bot.link->FailureReason();
    bot.stats.exit = EBotExit::failed;
    *reports << "bot " << Tools::TerminalText(bot.name) << " (" << Tools::TerminalText(bot.file) << ") failed with "
             << bot.failureReason << " in " << Tools::BotCommandName(code) << std::endl;
    ClearExchange();
    observers.Tell(&IMatchObserver::BotCalled, *this, bot, charge, true);
    ReportBotFailure(bot);
    ClearExchange();
    // Before it joined, or while it was being removed, it counts for no team; the caller
    // takes it out. Otherwise it leaves as if removed, with no BOT_DEAD to a link that is gone.
    if (code == BOT_RULES || code == BOT_JOIN || code == BOT_DEAD || !IsInPlay(bot)) return;
    --(bot.team == TEAM_BLUE ? blueCount : redCount);
    Retire(bot);
}

void CGame::ReportBotFailure(CBot& bot) {
    ++bot.stats.failures;
    char message[EXCHANGE_TEXT_SIZE];
    Format(message, "%s BOT CAUSED AN UNKNOWN ERROR", bot.name.c_str());
    Render(message);
}

void CGame::CallRenderer(bool reportFailure) {
    if (!renderer) return;
    observers.Tell(&IMatchObserver::RendererCalling, *this);
    Tools::EnterCall(renderer->callLabel, exchange.command);
    try {
        renderer->render(&exchange);
        Tools::LeaveCall();
    } catch (...) {
        Tools::LeaveCall();
        observers.Tell(&IMatchObserver::RendererFailed, *this);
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
    } else if (settings.renderingSpeed >= 0) {
        if (++frameCounter > settings.renderingSpeed) {
            frameCounter = 0;
            DrawFrame();
        }
    } else {
        for (int64_t frame = 0; frame < -int64_t{settings.renderingSpeed}; ++frame) DrawFrame();
    }
    exchange.command = command;
}

}  // namespace VK
