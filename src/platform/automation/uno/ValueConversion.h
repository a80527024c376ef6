#pragma once

// Values between the automation layer and UNO: an OleVariant becomes the Any a parameter expects, and an
// office's answer becomes an OleVariant (objects and structs as dispatch values of the connection).
#include "UnoRuntime.h"
#include "platform/automation/OleVariant.h"

#include <memory>

namespace office::uno {

class Connection;

// A dispatch value backed by a UNO value (an object of the office or a struct).
class UnoValue : public Dispatch {
public:
    virtual const Any& value() const = 0;
};

Any toAny(const OleVariant& value);
// The value converted to a parameter's type; media descriptors get the integer kinds the office reads.
Any convertTo(const Any& value, const Type& type);
OleVariant fromAny(const std::shared_ptr<Connection>& connection, const Any& value);
Type typeOf(const Reference<XIdlClass>& cls);

} // namespace office::uno
