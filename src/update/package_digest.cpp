/*
 * Streams a file through GLib's MD5 in 64 KiB pieces and compares the hex result with the expected
 * digest, letter case aside; a file that cannot be opened, or whose read breaks off before its
 * end, never matches.
 */
#include "update/package_digest.h"

#include <glib.h>

#include <fstream>
#include <memory>

namespace vesker {

namespace {

struct ChecksumFree {
    void operator()(GChecksum* checksum) const { g_checksum_free(checksum); }
};

}  // namespace

bool FileMatchesDigest(const std::string& path, const std::string& hexDigest) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::unique_ptr<GChecksum, ChecksumFree> checksum(g_checksum_new(G_CHECKSUM_MD5));
    char buffer[64 * 1024];
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(buffer), file.gcount());
    }
    if (file.bad()) return false;
    return g_ascii_strcasecmp(g_checksum_get_string(checksum.get()), hexDigest.c_str()) == 0;
}

}  // namespace vesker
