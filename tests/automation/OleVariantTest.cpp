// The automation value and the server registry, without an office.
#include "platform/automation/Automation.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/uno/OfficeServer.h"

#include <QHash>
#include <gtest/gtest.h>

namespace {

// An object that answers every call with the name it was called by and keeps what is put on it.
class EchoObject : public Dispatch {
public:
    // A property put stores the first argument; args.value(0) gives an empty value when no
    // argument is passed. Every other kind of call returns the stored value, or else the name as a
    // string. So get, call and put on one name share the same store.
    OleVariant invoke(CallKind kind, const QString& name, const OleVariant::Array& args) override {
        if (kind == CallKind::PropertyPut) {
            stored[name] = args.value(0);
            return {};
        }
        return stored.contains(name) ? stored[name] : OleVariant(name);
    }
    QHash<QString, OleVariant> stored;
};

// An empty value converts to an empty string, 0 and false. Doubles round half to even: 2.5 gives 2
// and 3.5 gives 4. Numbers format with a decimal comma and parse only with one, so "1.5" is
// rejected. 5e10 is outside the 32-bit range. An object has no string form.
TEST(OleVariant, ConvertsLikeTheAutomationLibrary) {
    EXPECT_EQ(OleVariant().toString(), QString());
    EXPECT_EQ(OleVariant().toInt(), 0);
    EXPECT_FALSE(OleVariant().toBool());
    EXPECT_EQ(OleVariant(true).toInt(), -1) << "an automation true is all bits set";
    EXPECT_EQ(OleVariant(2.5).toInt(), 2);
    EXPECT_EQ(OleVariant(3.5).toInt(), 4);
    EXPECT_EQ(OleVariant(int32_t{42}).toString(), "42");
    EXPECT_EQ(OleVariant(1.5).toString(), "1,5");
    EXPECT_EQ(OleVariant(QStringLiteral("1,5")).toDouble(), 1.5);
    EXPECT_EQ(OleVariant(QStringLiteral(" 7 ")).toInt(), 7);
    EXPECT_TRUE(OleVariant(QStringLiteral("True")).toBool());
    EXPECT_THROW(OleVariant(QStringLiteral("abc")).toDouble(), VariantConversionError);
    EXPECT_THROW(OleVariant(QStringLiteral("1.5")).toDouble(), VariantConversionError);
    EXPECT_THROW(OleVariant(5e10).toInt(), VariantConversionError);
    EXPECT_THROW(OleVariant(std::make_shared<EchoObject>()).toString(), VariantConversionError);
}

// Every kind of value that holds no object, arrays included, refuses call, put and get with the
// same VariantError.
TEST(OleVariant, ACallThroughAValueWithoutObjectIsAnInvalidVariantOperation) {
    const OleVariant values[] = {OleVariant(),
                                 OleVariant(true),
                                 OleVariant(int32_t{1}),
                                 OleVariant(1.5),
                                 OleVariant(QStringLiteral("Desktop")),
                                 OleVariant::array({OleVariant(1.0)})};
    for (const OleVariant& value : values) {
        try {
            value.call(QStringLiteral("GetSheets"));
            FAIL() << "a call through a plain value must raise";
        } catch (const VariantError& e) {
            EXPECT_EQ(e.text(), "Invalid variant operation");
        }
        EXPECT_THROW(value.put(QStringLiteral("Name"), QStringLiteral("x")), VariantError);
        EXPECT_THROW(value.get(QStringLiteral("Name")), VariantError);
    }
}

// A new array has high bound -1, meaning no elements. redim(n) sets the high bound to n and keeps
// earlier elements: "a" survives redim(1). Indices outside 0..highBound throw, and redim on a
// non-array throws.
TEST(OleVariant, AnArrayStartsEmptyAndGrowsFromLowerBoundZero) {
    OleVariant array = OleVariant::array();
    EXPECT_EQ(array.highBound(), -1);
    array.redim(0);
    array.setElement(0, QStringLiteral("a"));
    array.redim(1);
    array.setElement(1, int32_t{2});
    ASSERT_EQ(array.elements().size(), 2);
    EXPECT_EQ(array.elements()[0], OleVariant(QStringLiteral("a")));
    EXPECT_EQ(array.elements()[1], OleVariant(int32_t{2}));
    EXPECT_THROW(array.setElement(2, true), VariantError);
    EXPECT_THROW(array.setElement(-1, true), VariantError);
    EXPECT_THROW(OleVariant(1.0).redim(0), VariantError);
}

// A copy holds the same object, so a put through one copy is seen through the other. After clear,
// the count of 2 is the local shared_ptr plus first.
TEST(OleVariant, CopiesShareTheObjectAndClearingDropsOnlyTheReference) {
    auto object = std::make_shared<EchoObject>();
    OleVariant first(object);
    OleVariant second = first;
    second.put(QStringLiteral("Name"), QStringLiteral("Hidden"));
    EXPECT_EQ(first.call(QStringLiteral("Name")), OleVariant(QStringLiteral("Hidden")));
    EXPECT_EQ(first, second);
    second.clear();
    EXPECT_TRUE(second.isEmpty());
    EXPECT_EQ(object.use_count(), 2);
    EXPECT_EQ(first.get(QStringLiteral("Other")), OleVariant(QStringLiteral("Other")));
}

// A ScopedServer registers a factory under the identifier for its own lifetime, and lookup ignores
// case. Once it leaves scope, CreateOleObject throws UnknownProgIdError naming the identifier.
TEST(Registry, CreatesByProgramIdentifierWithoutRegardToCase) {
    {
        automation::ScopedServer server(QStringLiteral("Test.Echo"),
                                        [] { return OleVariant(std::make_shared<EchoObject>()); });
        const OleVariant object = CreateOleObject(QStringLiteral("test.ECHO"));
        EXPECT_EQ(object.call(QStringLiteral("Hello")), OleVariant(QStringLiteral("Hello")));
    }
    try {
        CreateOleObject(QStringLiteral("Test.Echo"));
        FAIL() << "the server is gone with its registration";
    } catch (const UnknownProgIdError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("Test.Echo")));
    }
}

// Pointing the program path at a file that does not exist makes the office's server fail. Here a
// ScopedServer for the same identifier takes precedence over the office's server.
TEST(Registry, AScopedServerHidesTheOfficeAndGivesItBack) {
    office::setProgramPath(QStringLiteral("/nonexistent/soffice.bin"));
    {
        automation::ScopedServer server(QStringLiteral("com.sun.star.ServiceManager"),
                                        [] { return OleVariant(std::make_shared<EchoObject>()); });
        EXPECT_EQ(CreateOleObject(QStringLiteral("com.sun.star.ServiceManager")).call(QStringLiteral("X")),
                  OleVariant(QStringLiteral("X")));
    }
    // The office's own server again; its program is missing here, which is an error of its own kind.
    try {
        CreateOleObject(QStringLiteral("com.sun.star.ServiceManager"));
        FAIL();
    } catch (const UnknownProgIdError&) {
        FAIL() << "the office server must be registered";
    } catch (const AutomationError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("not installed"))) << qPrintable(e.text());
    }
    // The default program path is restored, and the failed start must leave no office running.
    office::setProgramPath(QString());
    EXPECT_EQ(office::runningOffices(), 0);
}

} // namespace
