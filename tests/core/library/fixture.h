/*
 * Gives the library tests one shared starting document, written as JSON text and turned into a Doc
 * by the real parser. Tests that need other content pass their own text through the same helper.
 * Since the ids and values are quoted literally in expectations elsewhere, a change to the text
 * can break tests far from here.
 */
#pragma once

// A small library used across the library tests: two roots, five tracks,
// two playlists, a scene with a track lane and a playlist lane, two pads, a
// category and a MIDI surface whose bindings target a pad and a playlist.

#include "library/library_loading.h"

#include <gtest/gtest.h>

#include <variant>

namespace vorn::test {

// Some entries are irregular on purpose of use: p1 holds t1 twice, t3 has no duration, and t5
// names a root that is not in the list. t2 sits in a playlist, a scene, a pad and a category, so
// dropping it touches all four. The doubled backslashes are JSON escapes, which the raw string
// passes on untouched: the second root reads as C:\Sounds\.
inline const char* kFixtureJson = R"({
  "version": 1,
  "roots": [{"id": "r1", "path": "/music"}, {"id": "r2", "path": "C:\\Sounds\\"}],
  "tracks": {
    "t1": {"id": "t1", "rootId": "r1", "rel": "a/01 - Tavern_song.mp3", "name": "01 - Tavern_song.mp3", "title": "Tavern song", "artist": "Bard", "durationS": 120, "cover": null},
    "t2": {"id": "t2", "rootId": "r1", "rel": "rain.ogg", "name": "rain.ogg", "title": "Rain", "artist": "", "durationS": 60, "cover": "data:image/webp;base64,AAAA"},
    "t3": {"id": "t3", "rootId": "r1", "rel": "wind.ogg", "name": "wind.ogg", "title": "Wind", "artist": "", "durationS": null, "cover": null},
    "t4": {"id": "t4", "rootId": "r2", "rel": "fx\\door.wav", "name": "door.wav", "title": "Door", "artist": "", "durationS": 2, "cover": null},
    "t5": {"id": "t5", "rootId": "gone", "rel": "x.mp3", "name": "x.mp3", "title": "X", "artist": "", "durationS": 5, "cover": null}
  },
  "playlists": [
    {"id": "p1", "name": "Tavern", "icon": {"color": "#60a5fa"}, "trackIds": ["t1", "t2", "t1"], "loop": true, "crossfadeS": 2, "volume": 0.8},
    {"id": "p2", "name": "Storm", "icon": {"color": "#f87171"}, "trackIds": ["t3"], "loop": false, "crossfadeS": 0.5, "volume": 1}
  ],
  "scenes": [
    {"id": "s1", "name": "Forest", "icon": {"color": "#97b352"}, "lengthS": null, "lanes": [
      {"id": "l1", "name": "", "volume": 0.6, "loop": true, "clips": [
        {"id": "c1", "kind": "track", "refId": "t2", "at": 0},
        {"id": "c2", "kind": "track", "refId": "t3", "at": 30}
      ]},
      {"id": "l2", "name": "Music", "volume": 0.8, "loop": true, "clips": [
        {"id": "c3", "kind": "playlist", "refId": "p2", "at": 10}
      ]}
    ]}
  ],
  "board": [
    {"id": "d1", "name": "Door", "icon": {"color": "#e4c345"}, "trackId": "t4", "volume": 1, "mode": "hold"},
    {"id": "d2", "name": "Rain", "icon": {"image": "data:image/webp;base64,AAAA"}, "trackId": "t2", "volume": 1, "mode": "overlap"}
  ],
  "categories": [
    {"id": "k1", "name": "Weather", "color": "#34d399", "trackIds": ["t2", "t3"]}
  ],
  "surfaces": [
    {"id": "m1", "kind": "midi", "name": "MIDI controller", "port": "Pads", "bindings": [
      {"id": "b1", "control": "note:36", "command": "pad.fire", "args": {"id": "d2"}},
      {"id": "b2", "control": "note:37", "command": "playlist.toggle", "args": {"id": "p1"}},
      {"id": "b3", "control": "cc:7", "command": "master.nudge", "args": {"delta": 0.05}}
    ]}
  ]
})";

// A parse failure marks the test as failed but does not stop it. The caller then goes on with an
// empty library, so later failures may only be a consequence of the first.
inline Doc docFromText(const std::string& text) {
    auto parsed = parseLibrary(QByteArray::fromStdString(text));
    if (auto* failure = std::get_if<ParseFailure>(&parsed)) {
        ADD_FAILURE() << failure->reason.toStdString();
        return emptyLibrary();
    }
    return std::get<Doc>(parsed);
}

// The text is parsed anew on each call, so a test that compares before and after should keep one
// Doc and not call this twice.
inline Doc fixture() { return docFromText(kFixtureJson); }

} // namespace vorn::test
