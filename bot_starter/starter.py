"""starter.py - a whole Varnok bot in one Python file. Copy it to start your own.

A Python bot is a file NAME.py in the bots folder that defines update(x). The host calls it
with the call's record x (module varnok, see docs/python.md): x.command says why it calls,
x.args, x.text and the map (x.width, x.height, x.cells) say the rest. The bot answers by
writing into the same record before it returns. The calls of a match, in order:

  BOT_RULES      x.args[0..6]: the rules (args[1] grenade area, args[5] grenades)
  BOT_JOIN       answer: command BOT_JOIN, args[1] the team, text the name
  BOT_PLACED     x.args[0], x.args[1]: the start cell
  BOT_TURN       x.args[0..3]: own cell and facing, plus the map; answer one action
  BOT_TEAM_TALK, BOT_TALK    what a bot said (text, args)
  BOT_TOUCHED    it was hit; all arguments 0 when the match is over
  BOT_DEAD       it is out of the match; no call follows

This bot plays red as "starter-bot", move for move as bot_starter/starter.c. Each turn it
  1. shoots when an enemy stands in its line of fire: a grenade when the enemy is too far
     for the blast to reach back, else a bullet;
  2. otherwise turns to face the nearest enemy that stands on a line with it;
  3. otherwise steps along a shortest path to the nearest enemy;
  4. otherwise waits.

All its memory is the module's globals. Every bot file runs in a process of its own with
an interpreter of its own, so four copies of this file are four bots with four memories.
"""
from varnok import (ACT_FIRE, ACT_GRENADE, ACT_MOVE, ACT_WAIT, BOT_JOIN, BOT_RULES,
                    BOT_TURN, CELL_BLUE, CELL_GRENADE, CELL_RED, CELL_WALL, DIRECTIONS, TEAM_BLUE, TEAM_RED)

NAME = "starter-bot"
MY_TEAM = TEAM_RED  # a team code is also the cell flag of that team's bots
ENEMY_TEAM = TEAM_BLUE
BLOCKED = CELL_WALL | CELL_BLUE | CELL_RED | CELL_GRENADE
INT32_MAX = 2**31 - 1

grenade_area = 0  # from BOT_RULES
grenades_left = 0


class Map:
    """This turn's cells as a flat list of ints: much faster to read than the array."""

    def __init__(self, x):
        self.width, self.height = x.width, x.height
        self.cells = x.cells.ravel().tolist() if x.cells is not None else None

    def is_inside(self, x, y):
        return self.cells is not None and 0 <= x < self.width and 0 <= y < self.height

    def at(self, x, y):
        """Only for cells inside the map."""
        return self.cells[y * self.width + x]


def enemy_in_line(m, x, y, dx, dy):
    """The distance to the enemy a bullet fired from (x, y) along (dx, dy) would hit, or 0
    when it would hit a team mate or a wall, or leave the map, first."""
    distance = 0
    while True:
        x += dx
        y += dy
        distance += 1
        if not m.is_inside(x, y):
            return 0
        cell = m.at(x, y)
        if cell & ENEMY_TEAM:
            return distance
        if cell & (MY_TEAM | CELL_WALL):
            return 0


def shoot(r, distance):
    global grenades_left
    # The grenade lands in front of the enemy, and each blast ray reaches GrenadeArea + 1
    # cells: throw only from farther than that.
    if grenades_left > 0 and distance - 1 > grenade_area + 1:
        grenades_left -= 1
        r.command = ACT_GRENADE
        r.args[0] = distance
    else:
        r.command = ACT_FIRE


def first_step_to_enemy(m, x, y):
    """Breadth-first search from (x, y) over free cells, eight directions, until a cell next
    to an enemy is taken; the first step of the way there. None when no enemy can be
    reached or one is already next to the bot."""
    if not m.is_inside(x, y) or m.width * m.height > INT32_MAX:
        return None
    width, height, cells = m.width, m.height, m.cells
    came_from = [-1] * (width * height)
    start = y * width + x
    came_from[start] = start
    queue = [start]
    head = 0
    while head < len(queue):
        at = queue[head]
        head += 1
        ax, ay = at % width, at // width
        for dx, dy in DIRECTIONS:
            nx, ny = ax + dx, ay + dy
            if not (0 <= nx < width and 0 <= ny < height):
                continue
            n = ny * width + nx
            cell = cells[n]
            if cell & ENEMY_TEAM:
                if at == start:
                    return None
                step = at  # walk back to the cell next to the start
                while came_from[step] != start:
                    step = came_from[step]
                return step % width - x, step // width - y
            if came_from[n] != -1 or cell & BLOCKED:
                continue
            came_from[n] = at
            queue.append(n)
    return None


def play_turn(r):
    x, y, facing_x, facing_y = r.args[0], r.args[1], r.args[2], r.args[3]
    m = Map(r)

    # 1. An enemy in the line of fire.
    if facing_x != 0 or facing_y != 0:
        distance = enemy_in_line(m, x, y, facing_x, facing_y)
        if distance > 0:
            shoot(r, distance)
            return

    # 2. An enemy on a row, column or diagonal: face it. Turning takes two moves, since the
    #    host first drops the old facing and sets the new one on the next move.
    best, best_distance = None, 0
    for dx, dy in DIRECTIONS:
        distance = enemy_in_line(m, x, y, dx, dy)
        if distance > 0 and (best is None or distance < best_distance):
            best, best_distance = (dx, dy), distance
    if best is not None:
        r.command = ACT_MOVE
        r.args[0:4] = [x, y, best[0], best[1]]  # target: its own cell, so it turns without stepping
        return

    # 3. Walk toward the nearest enemy, looking where it goes.
    step = first_step_to_enemy(m, x, y)
    if step is not None:
        r.command = ACT_MOVE
        r.args[0:4] = [x + step[0], y + step[1], step[0], step[1]]
        return

    # 4. Nothing to do.
    r.command = ACT_WAIT


def update(x):
    global grenade_area, grenades_left
    if x.command == BOT_RULES:
        grenade_area = x.args[1]
        grenades_left = x.args[5]
    elif x.command == BOT_JOIN:
        x.command = BOT_JOIN  # leaving any other code here declines to play
        x.args[1] = MY_TEAM
        x.text = NAME
    elif x.command == BOT_TURN:
        play_turn(x)
    # BOT_PLACED, talk, BOT_TOUCHED and BOT_DEAD: nothing to do (the C starter frees its
    # search memory at the last two; here the garbage collector does).
