/*
 * Throws on either path, as the noreturn declaration promises; an empty component name adds no
 * prefix.
 */
#include "platform/db/db_error.h"

namespace db {

void DatabaseError(const std::string& message, const std::string& componentName)
{
    if (componentName.empty())
        throw EDatabaseError(message);
    throw EDatabaseError(componentName + ": " + message);
}

}  // namespace db
