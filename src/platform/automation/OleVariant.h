#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <variant>

class Dispatch;

// What a late-bound call asks of an automation object.
enum class CallKind {
    Method,      // a method call; a property without arguments is read this way too
    PropertyGet, // read a property
    PropertyPut, // set a property to the one argument
};

// An automation value: empty, a boolean, a 32-bit integer, a double, a text, a dispatch object
// or a one-dimensional array of values with lower bound 0. Copies share the dispatch object.
class OleVariant {
public:
    enum class Type { Empty, Bool, Int32, Double, String, Dispatch, Array };
    using Array = QList<OleVariant>;

    OleVariant() = default;
    OleVariant(bool value) : value_(value) {}
    OleVariant(int32_t value) : value_(value) {}
    OleVariant(double value) : value_(value) {}
    OleVariant(const QString& value) : value_(value) {}
    OleVariant(const char* value) : value_(QString::fromUtf8(value)) {}
    OleVariant(std::shared_ptr<Dispatch> object);
    static OleVariant array(Array elements = {});

    Type type() const { return static_cast<Type>(value_.index()); }
    bool isEmpty() const { return type() == Type::Empty; }
    bool isDispatch() const { return type() == Type::Dispatch; }
    bool isArray() const { return type() == Type::Array; }
    void clear() { value_ = std::monostate{}; }

    // Conversions in the manner of the automation library; a value that does not convert raises
    // VariantConversionError. Empty reads as false, 0 and "".
    bool toBool() const;
    int32_t toInt() const;
    double toDouble() const;
    QString toString() const;

    // The held object; raises VariantError when the value holds none.
    const std::shared_ptr<Dispatch>& dispatch() const;

    // Array access (lower bound 0); raises VariantError on a value that is not an array.
    const Array& elements() const;
    int highBound() const { return static_cast<int>(elements().size()) - 1; }
    void redim(int highBound);
    void setElement(int index, const OleVariant& value);

    // Late-bound calls by name through the held dispatch object.
    OleVariant call(const QString& name, const Array& args = {}) const;
    OleVariant get(const QString& name) const;
    void put(const QString& name, const OleVariant& value) const;

    friend bool operator==(const OleVariant& a, const OleVariant& b) { return a.value_ == b.value_; }

private:
    using Value =
        std::variant<std::monostate, bool, int32_t, double, QString, std::shared_ptr<Dispatch>, Array>;
    Array& mutableElements();
    Value value_;
};

// A late-bound automation object: every call names its member at the moment of the call.
class Dispatch {
public:
    virtual ~Dispatch() = default;
    // Runs the call and returns its result (empty for puts and for methods without one).
    virtual OleVariant invoke(CallKind kind, const QString& name, const OleVariant::Array& args) = 0;
    // An object that stands in for a server's object (found on first use) returns that object here, so
    // that it can be passed to the server as an argument; every other object returns empty.
    virtual OleVariant standsFor() { return {}; }
};
