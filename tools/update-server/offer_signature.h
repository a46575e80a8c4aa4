#pragma once

#include <optional>
#include <string>

#include "package_file.h"
#include "signing/offer_statement.h"
#include "server_options.h"

namespace vesker {

// The Signature an offer of `package` announces: the text of --signature when given (it stands
// for a package swapped on the way or signed with another key), else the package's signature
// made with the key of --sign-key, else none. The key is read whenever --sign-key is given; a
// file that cannot be read or holds no key makes it return false with `error` saying so, never
// with any of the file's content.
bool AnnouncedSignature(const ServerOptions& options, const PackageFile& package,
                        std::optional<std::string>& signature, std::string& error);

// The OfferStatement an offer of `package` announces: the element in the file of --statement
// when given, else the statement signed with the key of --sign-key (valid for 30 days from
// now; a differential one, as `size` makes the offer, for the version of --from), else none.
// False, with `error` saying why, when the file or key cannot be read or the statement made.
bool AnnouncedStatement(const ServerOptions& options, const PackageFile& package, const std::string& size,
                        std::optional<signing::SignedStatement>& statement, std::string& error);

}  // namespace vesker
