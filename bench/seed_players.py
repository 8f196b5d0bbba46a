#!/usr/bin/env python3
# Fills a score database (schema already created by one server start) with
# 100,000 players and writes their nicknames, one a line, for the load tools.
#   bench/seed_players.py scores.db keys.txt
import random
import sqlite3
import sys

db = sqlite3.connect(sys.argv[1])
rng = random.Random(7)
rows = []
for i in range(100000):
    name = "Spieler%d" % i
    suffix = 1000 + i % 9000
    nick = "%s#%d" % (name, suffix)  # word characters only: the ranking key is the nickname
    rows.append((name, suffix, nick, nick, rng.randint(0, 200000), i + 1))
db.executemany("INSERT INTO players (name, suffix, nickname, rank_key, money, money_seq, secret_hash, created_at)"
               " VALUES (?, ?, ?, ?, ?, ?, '', 0)", rows)
db.commit()
with open(sys.argv[2], "w") as f:
    f.write("\n".join(r[2] for r in rows) + "\n")
