// Why an update check or installation ended without installing anything.
#pragma once

#include <QString>

namespace gridmoor::update {

struct UpdateError {
    // Stable codes, so a delegate can tell "nothing newer" from a real failure without reading
    // the text.
    enum Code {
        noUpdateFound = 1001,
        noSource = 1002,
        network = 1003,
        invalidFeed = 1004,
        download = 1005,
        verification = 1006,
        install = 1007,
    };

    Code code;
    // A sentence for people, shown in the error window and kept by delegates.
    QString description;
};

}  // namespace gridmoor::update
