#pragma once

#include <optional>
#include <string>

#include "catalogue_source.h"
#include "service/field_store.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace vesker {

// The vendor's page of the field: GET /admin/ (or /admin) answers the report page of the last 30
// days (the query parameter `days` asks for 1 to 366 of them, ending today, UTC) beside the
// catalogue as it stands. Only who holds the token sees it, given as "Authorization: Bearer
// TOKEN" or, so that a browser can open the page, as the query parameter `token`; anyone else
// gets 401 with "WWW-Authenticate: Bearer" and nothing of the data. The page is not cached, and
// its links send no referrer (the address may carry the token).
class AdminHandler {
public:
    // An empty `token` lets nobody in.
    AdminHandler(service::FieldStore& store, CatalogueSource& catalogue, std::string token);

    void Answer(const httplib::Request& request, httplib::Response& response) const;

private:
    bool Admits(const httplib::Request& request) const;

    service::FieldStore& store_;
    CatalogueSource& catalogue_;
    std::string token_;
};

// Serves the page on `server`; the handler must outlive the server's run.
void AddAdminRoutes(httplib::Server& server, AdminHandler& handler);

// The token in the file `path` (--admin-token FILE): its first line without the white space
// around it; nothing, with `error` saying why, when the file cannot be read or that line is empty.
std::optional<std::string> ReadAdminToken(const std::string& path, std::string& error);

}  // namespace vesker
