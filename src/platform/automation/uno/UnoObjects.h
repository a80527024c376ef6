#pragma once

// The office's objects and structs as late-bound automation objects.
#include "UnoRuntime.h"
#include "platform/automation/OleVariant.h"

#include <memory>

namespace office::uno {

class Connection;

// An object of the office (a reference held through the connection) as a dispatch value.
OleVariant wrapObject(const std::shared_ptr<Connection>& connection, const Any& object);
// A struct (a copy held here; its fields are read and set without a remote call) as a dispatch value.
OleVariant wrapStruct(const std::shared_ptr<Connection>& connection, const Any& value);

} // namespace office::uno
