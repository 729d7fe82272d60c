# An idle Python bot for the benchmarks: joins blue and waits at every turn.
import varnok


def update(x):
    if x.command == varnok.BOT_JOIN:
        x.args[1] = varnok.TEAM_BLUE
        x.text = "idle"
    elif x.command == varnok.BOT_TURN:
        x.command = varnok.ACT_WAIT
