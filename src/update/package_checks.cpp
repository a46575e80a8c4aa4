/*
 * Checks a downloaded package against its expectations in one pass over the file: each 256 KiB
 * piece feeds only the digests some expectation needs (MD5 through GLib, SHA-256 and the package
 * signature stream), and all comparisons wait until the whole file is read. The first check that
 * fails names the verdict, in the order MD5, missing signature, signature, then the statement's
 * length and SHA-256; when none fails, the default verdict, Accepted with no reason, is returned.
 */
#include "update/package_checks.h"

#include <glib.h>

#include <fstream>
#include <memory>

#include "signing/package_signature.h"
#include "signing/sha256_stream.h"
#include "update/offer_statement_check.h"

namespace vesker {

namespace {

constexpr std::size_t kReadPieceBytes = 256 * 1024;

struct ChecksumFree {
    void operator()(GChecksum* checksum) const { g_checksum_free(checksum); }
};

PackageVerdict Verdict(PackageVerdict::Outcome outcome, std::string why) { return {outcome, std::move(why)}; }

}  // namespace

PackageVerdict CheckPackage(const std::string& path, const PackageExpectations& expected) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return Verdict(PackageVerdict::Outcome::Unreadable, "cannot open the package");
    // Only the digests something is expected of are worked out.
    const bool wantsMd5 = !expected.md5.empty();
    // A signature is worked out only when there are keys and the offer carries one; keys without a
    // signature are dealt with after the read.
    const bool wantsSignature = !expected.keys.empty() && !expected.signature.empty();
    const bool wantsSha256 = expected.statement.has_value();
    std::unique_ptr<GChecksum, ChecksumFree> md5(g_checksum_new(G_CHECKSUM_MD5));
    signing::Sha256Stream sha256;
    signing::PackageSignatureStream signature;
    std::vector<char> piece(kReadPieceBytes);
    // A read that reaches the end of the file fails, yet gcount holds the bytes of that last short
    // piece, so the loop still takes it; e.g. a 300 KiB file gives one piece of 256 KiB and one of
    // 44 KiB.
    while (file.read(piece.data(), static_cast<std::streamsize>(piece.size())) || file.gcount() > 0) {
        const std::string_view bytes(piece.data(), static_cast<std::size_t>(file.gcount()));
        if (wantsMd5)
            g_checksum_update(md5.get(), reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
        if (wantsSha256) sha256.Update(bytes);
        if (wantsSignature) signature.Update(bytes);
    }
    // Reaching the end sets failbit and eofbit, which the loop expects; only badbit marks a read
    // that broke off.
    if (file.bad()) return Verdict(PackageVerdict::Outcome::Unreadable, "cannot read the package to its end");

    if (wantsMd5 && g_ascii_strcasecmp(g_checksum_get_string(md5.get()), expected.md5.c_str()) != 0)
        return Verdict(PackageVerdict::Outcome::DigestDiffers, "the package's MD5 is not the offer's");
    // Keys without a signature refuse the package only when no statement is expected; with a
    // statement, its length and SHA-256 stand in for the signature.
    if (!expected.keys.empty() && expected.signature.empty() && !expected.statement)
        return Verdict(PackageVerdict::Outcome::NotVerified, "the offer carries no signature");
    if (wantsSignature && !signature.HoldsForAnyOf(expected.keys, expected.signature))
        return Verdict(PackageVerdict::Outcome::NotVerified, "the package signature does not hold");
    if (expected.statement) {
        // The stream counted every byte it was fed, which is the whole file because wantsSha256 is
        // set whenever a statement is; a non-empty reason from PackageDisagreement becomes the
        // verdict's why.
        const std::uint64_t length = sha256.Length();
        if (std::string why = PackageDisagreement(*expected.statement, length, sha256.HexDigest()); !why.empty())
            return Verdict(PackageVerdict::Outcome::NotVerified, why);
    }
    return {};
}

}  // namespace vesker
