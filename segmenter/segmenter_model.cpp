#include "segmenter/segmenter_model.h"

#include <QFileInfo>
#include <cmath>
#include <cstring>

#include "segmenter/segmenter_failure.h"
#include "segmenter/segmenter.h"

namespace tembrio {

namespace sd = segmenter_data;

namespace {

[[noreturn]] void fail_damaged(const QString& path, SegmenterDataFault fault) {
    throw SegmenterError(segmenter_data_damaged_failure(path, fault));
}

[[noreturn]] void fail_unreadable(const QString& path, const QFile& file) {
    throw SegmenterError(segmenter_data_unreadable_failure(path, file.errorString()));
}

}  // namespace

void SegmenterModel::open(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        throw SegmenterError(segmenter_data_missing_failure(path));
    if (!info.isFile()) fail_damaged(path, SegmenterDataFault::not_a_file);
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) fail_unreadable(path, file);
    const qint64 size = file.size();
    if (size < qint64(sizeof(sd::Header))) fail_damaged(path, SegmenterDataFault::too_short);

    const unsigned char* base = file.map(0, size);
    if (base == nullptr) {
        storage.reset(new std::uint64_t[std::size_t((size + 7) / 8)]);
        if (file.read(reinterpret_cast<char*>(storage.get()), size) != size)
            fail_unreadable(path, file);
        base = reinterpret_cast<const unsigned char*>(storage.get());
    }

    sd::Header header;
    std::memcpy(&header, base, sizeof header);
    if (std::memcmp(header.magic, sd::MAGIC, sizeof header.magic) != 0)
        fail_damaged(path, SegmenterDataFault::not_segmenter_data);
    if (header.version != sd::FORMAT_VERSION) fail_damaged(path, SegmenterDataFault::version_mismatch);
    if (header.root_table_size != sd::ROOT_TABLE_SIZE || header.emit_first != sd::EMIT_FIRST ||
        header.emit_count != sd::EMIT_COUNT || header.node_count == 0 ||
        header.weight_count > sd::NO_WORD ||
        header.payload_size != sd::payload_size_for(header.node_count, header.weight_count) ||
        std::uint64_t(size) != sizeof(sd::Header) + header.payload_size)
        fail_damaged(path, SegmenterDataFault::length_mismatch);
    const unsigned char* payload = base + sizeof(sd::Header);
    if (sd::checksum(payload, header.payload_size) != header.payload_checksum)
        fail_damaged(path, SegmenterDataFault::checksum_mismatch);
    if (!std::isfinite(header.neg_log_total) || header.neg_log_total >= 0)
        fail_damaged(path, SegmenterDataFault::bad_total);

    node_count = header.node_count;
    weight_count = header.weight_count;
    neg_log_total = header.neg_log_total;
    const unsigned char* at = payload;
    nodes = reinterpret_cast<const sd::TrieNode*>(at);
    at += std::size_t(node_count) * sizeof(sd::TrieNode);
    labels = reinterpret_cast<const std::uint16_t*>(at);
    at += sd::padded8(std::uint64_t(node_count) * sizeof(std::uint16_t));
    root = reinterpret_cast<const std::uint32_t*>(at);
    at += std::size_t(sd::ROOT_TABLE_SIZE) * sizeof(std::uint32_t);
    weights = reinterpret_cast<const double*>(at);
    start = weights + weight_count;
    trans = start + sd::STATE_COUNT;
    emit = trans + sd::STATE_COUNT * sd::STATE_COUNT;

    // The structure must keep every walk inside the arrays: children lie after their parent, and
    // a word's weight is one of the weights.
    // Checked without a branch a node, so that the loops run at the speed of reading memory.
    bool bad = false;
    for (std::uint32_t n = 0; n < node_count; ++n) {
        const sd::TrieNode& node = nodes[n];
        bad |= (node.child_count != 0) &
               ((node.first_child <= n) |
                (std::uint64_t(node.first_child) + node.child_count > node_count));
        bad |= (node.word != sd::NO_WORD) & (node.word >= weight_count);
    }
    for (std::uint32_t c = 0; c < sd::ROOT_TABLE_SIZE; ++c) {
        const std::uint32_t child = root[c];
        // A child of the root lies inside the nodes (so its label can be read) and has `c`.
        const std::uint32_t inside = child < node_count ? child : 0;
        bad |= child >= node_count || (child != 0 && labels[inside] != c);
    }
    if (bad) fail_damaged(path, SegmenterDataFault::bad_structure);
}

}  // namespace tembrio
