/*
 * Builds the text for a domain error by joining a fixed phrase, chosen by kind, with the stored
 * detail.
 */
#include "kavelon_domain/domain_error.hpp"

namespace kavelon_domain {

std::string DomainError::message() const {
    switch (kind) {
        case DomainErrorKind::Empty:
            return detail + " must not be empty";
        case DomainErrorKind::InvalidRemotePath:
            return "invalid remote path: " + detail;
        case DomainErrorKind::InvalidAlbumName:
            return "invalid album name: " + detail;
        case DomainErrorKind::InvalidTagName:
            return "invalid tag name: " + detail;
    }
    // Reached only for a kind outside the four cases.
    return detail;
}

}  // namespace kavelon_domain
