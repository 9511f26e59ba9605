// `tembrio-cli info PATH`: what an instrument (.nki) or library (.nicnt) file says about
// itself, as the metadata phase of a scan reads it; and why nothing, when nothing.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/terminal_text.h"
#include "index/instrument_metadata.h"
#include "messages/cli_texts.h"
#include "listening/similar_sounds.h"
#include "listening/sound_store.h"
#include "listening/sound_words.h"
#include "messages/listening_messages.h"
#include "messages/metadata_messages.h"
#include "settings/settings.h"

namespace tembrio::cli {

namespace {

using Json = nlohmann::ordered_json;

std::string utf8(const QString& text) { return text.toStdString(); }

Json text_array(const QStringList& texts) {
    Json out = Json::array();
    for (const QString& text : texts) out.push_back(utf8(text));
    return out;
}

const char* status_name(ReadStatus status) {
    switch (status) {
        case ReadStatus::read: return "read";
        case ReadStatus::no_metadata: return "no_metadata";
        case ReadStatus::unreadable: return "unreadable";
    }
    return "";
}

const char* source_name(MetadataSource source) {
    switch (source) {
        case MetadataSource::none: return "";
        case MetadataSource::kontakt5_container: return "kontakt5_container";
        case MetadataSource::kontakt2_xml: return "kontakt2_xml";
        case MetadataSource::product_hints: return "product_hints";
    }
    return "";
}

// What the listening phase stored of the instrument's preview, when the index holds it.
std::optional<StoredSound> stored_sound(const QString& path) {
    try {
        return read_sound_for_instrument(DB, path, 0);
    } catch (const std::exception&) {
        return std::nullopt;  // no index, or one that cannot be read now: nothing to show
    }
}

Json sound_json(const std::optional<StoredSound>& sound) {
    if (!sound) return Json();
    const SoundDescriptors& d = sound->descriptors;
    const SoundCharacter c = sound_character(d);
    Json vector = Json::object();
    for (int i = 0; i < FEATURE_COUNT; ++i) {
        vector[std::string(feature_name(i))] = double(sound->vector[std::size_t(i)]);
    }
    return Json::object({{"decay_db_per_s", double(d.decay_db_per_s)},
                         {"low_peak_hz", double(d.low_peak_hz)},
                         {"centroid_hz", double(d.centroid_hz)},
                         {"flatness_db", double(d.flatness_db)},
                         {"percussive", c.percussive},
                         {"low", c.low},
                         {"bright", c.bright},
                         {"dark", c.dark},
                         {"noisy", c.noisy},
                         {"vector", vector}});
}

void print_json(const QString& path, const MetadataReading& r,
                const std::optional<StoredSound>& sound, Console& io) {
    Json out = Json::object();
    out["path"] = utf8(path);
    out["status"] = status_name(r.status);
    out["source"] = r.status == ReadStatus::read ? Json(source_name(r.source)) : Json();
    out["reason"] = r.status == ReadStatus::read ? Json() : Json(utf8(no_metadata_reason_text(r.reason)));
    Json instrument;
    if (r.status == ReadStatus::read && r.source != MetadataSource::product_hints) {
        const InstrumentMetadata& m = r.instrument;
        instrument = Json::object();
        instrument["name"] = utf8(m.name);
        instrument["author"] = utf8(m.author);
        instrument["vendor"] = utf8(m.vendor);
        instrument["comment"] = utf8(m.comment);
        instrument["bank_chain"] = text_array(m.bank_chain);
        instrument["attributes"] = text_array(m.attributes);
        Json properties = Json::array();
        for (const auto& [key, value] : m.properties) {
            properties.push_back(Json::object({{"key", utf8(key)}, {"value", utf8(value)}}));
        }
        instrument["properties"] = properties;
    }
    out["instrument"] = instrument;
    Json product;
    if (r.status == ReadStatus::read && r.source == MetadataSource::product_hints) {
        product = Json::object({{"name", utf8(r.product.name)},
                                {"company", utf8(r.product.company)}});
    }
    out["product"] = product;
    out["sound"] = sound_json(sound);
    io.out(QString::fromStdString(out.dump(2, ' ', false, Json::error_handler_t::replace)));
}

void line(Console& io, const QString& label, const QString& value) {
    if (!value.isEmpty()) io.out(info_line(label, terminal_text(value)));
}

void print_text(const MetadataReading& r, Console& io) {
    line(io, INFO_FORMAT, metadata_source_text(r.source));
    if (r.source == MetadataSource::product_hints) {
        line(io, INFO_PRODUCT, r.product.name);
        line(io, INFO_COMPANY, r.product.company);
        return;
    }
    const InstrumentMetadata& m = r.instrument;
    line(io, INFO_NAME, m.name);
    line(io, INFO_AUTHOR, m.author);
    line(io, INFO_VENDOR, m.vendor);
    line(io, INFO_COMMENT, m.comment);
    line(io, INFO_BANK_CHAIN, m.bank_chain.join(QStringLiteral(" / ")));
    line(io, INFO_ATTRIBUTES, m.attributes.join(INFO_LIST_SEPARATOR));
    // The sound info's own keys ("\\@color", "\\@soundtype", ...) are Kontakt's internal
    // values, which tell a user nothing: --json keeps them, under "properties".
}

const QString USAGE = QStringLiteral("info [--json] [--] PATH");

int run_info(const QStringList& words, Console& io) {
    Arguments args;
    const QString json_option = QStringLiteral("--json");
    if (!parse_arguments(words, {json_option}, args, io)) return STATUS_FAILURE;
    if (args.operands.size() != 1) return usage_error(io, USAGE);
    const QString path = args.operands.front();
    const MetadataReading r = read_file_metadata(path);
    const std::optional<StoredSound> sound = stored_sound(path);
    if (args.has(json_option)) {
        print_json(path, r, sound, io);
    } else if (r.status == ReadStatus::read) {
        print_text(r, io);
    } else if (r.status == ReadStatus::no_metadata) {
        io.out(INFO_NOTHING_PREFIX + no_metadata_reason_text(r.reason));
    } else {
        io.err(info_cannot_read_text(INFO_CANNOT_READ_PREFIX, terminal_text(path),
                                     no_metadata_reason_text(r.reason)));
    }
    if (sound && !args.has(json_option)) {
        for (const QString& text : descriptor_lines(sound->descriptors)) io.out(text);
    }
    switch (r.status) {
        case ReadStatus::read: return STATUS_OK;
        case ReadStatus::no_metadata: return STATUS_USER;
        case ReadStatus::unreadable: return STATUS_FAILURE;
    }
    return STATUS_FAILURE;
}

}  // namespace

Command info_command() { return {QStringLiteral("info"), USAGE, INFO_SUMMARY, run_info}; }

}  // namespace tembrio::cli
