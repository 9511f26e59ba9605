#pragma once

#include <QString>
#include <vector>

#include "index/sound_entry.h"

namespace tembrio::test {

// One instrument of a library, at the place its library's installer puts it.
inline SoundEntry related_entry(const char* library, const char* name) {
    SoundEntry e;
    e.name = QString::fromUtf8(name);
    e.library = QString::fromUtf8(library);
    e.path = QStringLiteral("D:\\Kontakt\\") + e.library + QStringLiteral("\\Instruments\\") +
             e.name + QStringLiteral(".nki");
    return e;
}

// A small index of library paths as libraries name them, with the sounds that the term table
// alone does not reach for the voice, guitar and war-drum searches, and look-alikes that must
// stay out (saxophones and recorders named by voice registers, a menu, string basses).
inline std::vector<SoundEntry> related_fixture() {
    const auto entry = related_entry;
    return {
        entry("Olympus Elements", "Olympus Elements Tenors"),
        entry("Olympus Elements", "Olympus Elements Sopranos"),
        entry("Requiem Pro", "Requiem Men's Choir Sustains"),
        entry("Soloists Collection", "Baritone Solo Sustain"),
        entry("Soloists Collection", "Mezzo Soprano Solo Legato"),
        entry("Male Vocal Phrases", "Male Vocal Chant"),
        entry("Session Horns Pro", "Tenor Sax"),
        entry("Session Horns Pro", "Baritone Sax"),
        entry("Recorder Consort", "Alto Recorder"),
        entry("Menu Sounds UI", "Menu Select"),
        entry("Spitfire Chamber Strings", "Basses - Long"),
        entry("Shreddage 3 Stratus", "Stratus Palm Mute Chugs"),
        entry("Shreddage 3 Stratus", "Stratus Clean Picked"),
        entry("Metal Guitar Riffs", "Metal Guitar Lead"),
        entry("Nylon Spanish Guitar", "Nylon Sustain"),
        entry("Spitfire HZ Percussion", "Taiko Ensemble Hits"),
        entry("Apocalypse Percussion Ensemble", "Ensemble Drums"),
        entry("Studio Drummer", "Session Kit"),
    };
}

}  // namespace tembrio::test
