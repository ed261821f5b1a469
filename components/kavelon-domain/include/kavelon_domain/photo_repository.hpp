#pragma once
// The contract of a remote photo store and its error. Implementations live
// with the network code; a store that cannot perform an operation answers
// with RepositoryError::Unsupported.

#include <cstdint>
#include <expected>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "kavelon_domain/remote.hpp"

namespace kavelon_domain {

enum class RepositoryErrorKind : std::uint8_t {
    Unauthorized,
    NotFound,
    Api,
    OperationFailed,
    Network,
    InvalidResponse,
    Unsupported,
};

struct RepositoryError {
    RepositoryErrorKind kind = RepositoryErrorKind::Network;
    std::uint16_t status = 0;  // Api only
    std::string detail;        // the message; empty for Unauthorized

    static RepositoryError unauthorized() { return {RepositoryErrorKind::Unauthorized, 0, {}}; }
    static RepositoryError not_found(std::string d) {
        return {RepositoryErrorKind::NotFound, 0, std::move(d)};
    }
    static RepositoryError api(std::uint16_t status, std::string message) {
        return {RepositoryErrorKind::Api, status, std::move(message)};
    }
    static RepositoryError operation_failed(std::string d) {
        return {RepositoryErrorKind::OperationFailed, 0, std::move(d)};
    }
    static RepositoryError network(std::string d) { return {RepositoryErrorKind::Network, 0, std::move(d)}; }
    static RepositoryError invalid_response(std::string d) {
        return {RepositoryErrorKind::InvalidResponse, 0, std::move(d)};
    }
    static RepositoryError unsupported(std::string d) {
        return {RepositoryErrorKind::Unsupported, 0, std::move(d)};
    }

    // The display text in the calling thread's language, e.g. "ошибка API
    // (500): Internal"; empty for a kind out of range.
    std::string message() const;

    friend bool operator==(const RepositoryError&, const RepositoryError&) = default;
};

template <class T>
using RepositoryResult = std::future<std::expected<T, RepositoryError>>;

// Every call is asynchronous: the future is fulfilled from the store's own
// runtime.
class PhotoRepository {
public:
    virtual ~PhotoRepository() = default;

    // The folder's direct children, one page.
    virtual RepositoryResult<RemotePage> list_folder(const RemotePath& folder, PageRequest page) = 0;
    // A download address for the file's bytes.
    virtual RepositoryResult<std::string> download_href(const RemotePath& file) = 0;
    // Each file into the folder under its own name, one after another; the
    // first failure ends the call.
    virtual RepositoryResult<void> copy_to_folder(const std::vector<RemotePath>& files,
                                                  const RemotePath& folder, bool overwrite) = 0;
    // A folder that exists already counts as success.
    virtual RepositoryResult<void> create_folder(const RemotePath& folder) = 0;
    virtual RepositoryResult<UploadTarget> upload_target(const RemotePath& file, bool overwrite) = 0;
    // To the Disk trash, never deleted permanently.
    virtual RepositoryResult<void> move_to_trash(const RemotePath& path) = 0;
};

}  // namespace kavelon_domain
