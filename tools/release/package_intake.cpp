/*
 * Brings a package file into the catalogue folder for a release. TakeInPackage checks the file's
 * name and makes the folder of the release's package path. It then has CopyWithDigests copy the
 * file there while working out its MD5, SHA-256 and length. Last, it signs the copied file and an
 * offer statement describing it with the private key. Each failure sets error and returns nothing,
 * and once the copy is in place a failure removes it again.
 */
#include "package_intake.h"

#include <glib.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "signing/offer_statement.h"
#include "signing/package_signature.h"
#include "signing/sha256_stream.h"

namespace vesker::release_tool {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPieceBytes = 256 * 1024;
constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;

struct ChecksumFree {
    void operator()(GChecksum* checksum) const { g_checksum_free(checksum); }
};

// Copies `source` to `target` through a temporary file beside it, working out its MD5 and
// SHA-256 as it goes; false, with nothing left at `target` or beside it, when that fails.
bool CopyWithDigests(const std::string& source, const std::string& target, service::CataloguePackage& package,
                     std::string& error) {
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        error = "cannot read the package " + source;
        return false;
    }
    const std::string temporary = target + ".partial";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    std::unique_ptr<GChecksum, ChecksumFree> md5(g_checksum_new(G_CHECKSUM_MD5));
    signing::Sha256Stream sha256;
    std::vector<char> piece(kPieceBytes);
    // The loop goes on while a read filled the piece or got some bytes, so a short last piece is
    // still digested and written; a failed write stops it.
    while (out && (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0)) {
        const std::streamsize got = in.gcount();
        g_checksum_update(md5.get(), reinterpret_cast<const guchar*>(piece.data()), got);
        sha256.Update(std::string_view(piece.data(), static_cast<std::size_t>(got)));
        out.write(piece.data(), got);
    }
    out.close();
    std::error_code ignored;
    // Reaching the end of the file sets failbit, not badbit, so only bad() marks a read error
    // here.
    if (in.bad() || !out) {
        fs::remove(temporary, ignored);
        error = in.bad() ? "cannot read the package " + source + " to its end" : "cannot write " + temporary;
        return false;
    }
    fs::rename(temporary, target, ignored);
    if (ignored) {
        fs::remove(temporary, ignored);
        error = "cannot put the package at " + target;
        return false;
    }
    package.length = sha256.Length();
    package.sha256 = sha256.HexDigest();
    package.md5 = g_checksum_get_string(md5.get());
    return true;
}

}  // namespace

std::optional<service::CataloguePackage> TakeInPackage(const std::string& folder, const service::CatalogueRelease& release,
                                                       const PackageIntake& intake, const signing::PrivateKey& key,
                                                       std::string& error) {
    service::CataloguePackage package;
    package.fileName = fs::path(intake.sourcePath).filename().string();
    package.fromVersion = intake.fromVersion;
    // Only the file's name is kept from the source path, and it must pass IsPlainName before it
    // becomes part of a catalogue path.
    if (!service::IsPlainName(package.fileName)) {
        error = "the package's name \"" + package.fileName + "\" may hold letters, digits and . - _ + only";
        return std::nullopt;
    }
    const fs::path target = fs::path(folder) / service::PackagePath(release, package);
    std::error_code made;
    fs::create_directories(target.parent_path(), made);
    if (made) {
        error = "cannot make " + target.parent_path().string() + ": " + made.message();
        return std::nullopt;
    }
    // On success, CopyWithDigests has filled in the package's length, sha256 and md5, which the
    // statement below carries.
    if (!CopyWithDigests(intake.sourcePath, target, package, error)) return std::nullopt;

    // A signing error lands in error, but the statement is still built and signed, so both results
    // are checked together below.
    std::optional<std::string> signature = signing::SignFile(target, key, error);
    signing::OfferStatement statement;
    statement.version = intake.version;
    statement.fileName = package.fileName;
    statement.length = package.length;
    statement.sha256 = package.sha256;
    statement.differential = !intake.fromVersion.empty();
    statement.fromVersion = intake.fromVersion;
    statement.channel = intake.channel;
    statement.critical = intake.critical;
    // The expiry is now plus the valid days in seconds; for example, 30 days adds 2,592,000.
    statement.expires = static_cast<std::int64_t>(std::time(nullptr)) + intake.validDays * kSecondsPerDay;
    std::optional<signing::SignedStatement> carried = signing::SignStatement(statement, key);
    if (!signature || !carried) {
        std::error_code ignored;
        fs::remove(target, ignored);
        // If the statement was signed, the file signature failed and SignFile's text is already in
        // error; otherwise the statement is blamed on a channel name.
        if (carried) error = "cannot sign the package: " + error;
        else error = "a channel name holds a character a statement cannot carry";
        return std::nullopt;
    }
    package.signature = *signature;
    package.statement = *carried;
    return package;
}

}  // namespace vesker::release_tool
