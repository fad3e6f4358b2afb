#!/usr/bin/env python3
"""For the bench scripts: the game's Live Client Data interface on https://127.0.0.1:2999.

The all-game-data document of a Summoner's Rift game of ten players whose gameData.gameTime is the
real-time clock minus T0 (times RATE, the GAME_RATE environment variable, default 1), and whose
events list grows as the game time passes each of KILL_TIMES: a ChampionKill by the active player
at exactly that game time. Before T0 the game is loading: with LIVE_READY (a real-time clock
reading) set, it answers 404 until then, as the game does before its interface is up, and from then
on the players with the game time at 0 and no event yet. Each answer is logged to LOG as
"<real time> <gameTime served>".
Usage: live_game_standin.py CERT KEY T0 LOG KILL_TIME...
"""
import json
import os
import ssl
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

cert, key, t0, log_path = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
kill_times = sorted(float(t) for t in sys.argv[5:])
rate = float(os.environ.get("GAME_RATE", "1"))
ready = float(os.environ.get("LIVE_READY", "0"))
log = open(log_path, "a", buffering=1)

ME = {"riotIdGameName": "Joueur", "riotId": "Joueur#EUW", "summonerName": "Joueur#EUW"}


def player(name, team, champion, position, kills=0):
    return {
        "championName": champion.capitalize(),
        "rawChampionName": "game_character_displayname_" + champion,
        "riotIdGameName": name,
        "riotId": name + "#EUW",
        "summonerName": name + "#EUW",
        "team": team,
        "level": 9,
        "isDead": False,
        "position": position,
        "scores": {"kills": kills, "deaths": 0, "assists": 0, "creepScore": 80, "wardScore": 4.0},
    }


# Both sides but the two middle players, who are the active player and the one killed.
OTHERS = [("Rocher", "ORDER", "Garen", "TOP"), ("Sous-bois", "ORDER", "Nidalee", "JUNGLE"),
          ("Canon", "ORDER", "Jinx", "BOTTOM"), ("Crochet", "ORDER", "Thresh", "UTILITY"),
          ("Lame", "CHAOS", "Darius", "TOP"), ("Faucheur", "CHAOS", "Kayn", "JUNGLE"),
          ("Piege", "CHAOS", "Caitlyn", "BOTTOM"), ("Bouclier", "CHAOS", "Leona", "UTILITY")]


def document(game_time):
    started = game_time >= 0
    game_time = max(game_time, 0.0)
    events = [{"EventID": 0, "EventName": "GameStart", "EventTime": 0.05}] if started else []
    kills = [t for t in kill_times if t <= game_time]
    for n, t in enumerate(kills, start=1):
        events.append({"EventID": n, "EventName": "ChampionKill", "EventTime": t, "KillerName": "Joueur",
                       "VictimName": "Adversaire", "Assisters": []})
    return {
        "activePlayer": dict(ME, level=9, currentGold=1234.5, abilities={}, championStats={}),
        "allPlayers": [player("Joueur", "ORDER", "Ahri", "MIDDLE", len(kills)), player("Adversaire", "CHAOS", "Zed", "MIDDLE")]
        + [player(*p) for p in OTHERS],
        "events": {"Events": events},
        "gameData": {"gameMode": "CLASSIC", "gameTime": game_time, "mapName": "Map11", "mapNumber": 11,
                     "mapTerrain": "Default"},
    }


class Handler(BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path.split("?")[0] != "/liveclientdata/allgamedata":
            self.send_error(404)
            return
        now = time.time()
        if now < ready:
            self.send_error(404)
            return
        game_time = (now - t0) * rate
        body = json.dumps(document(game_time)).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        log.write(f"{now:.3f} {game_time:.3f}\n")

    def log_message(self, *args):
        pass


context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server = ThreadingHTTPServer(("127.0.0.1", 2999), Handler)
server.socket = context.wrap_socket(server.socket, server_side=True)
print("up", flush=True)
server.serve_forever()
