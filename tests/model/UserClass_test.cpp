// UserClass and its record: three texts.

#include <gtest/gtest.h>

#include <any>
#include <string>

#include "ModelTestSupport.h"
#include "model/UserClass.h"
#include "platform/foundation/NSKeyedArchiver.h"

namespace {

using namespace model_test;

// Null if archiving gives no data or the root comes back as anything but a UserClass.
std::shared_ptr<UserClass> roundTrip(const std::shared_ptr<UserClass>& user) {
    auto data = NSKeyedArchiver::archivedDataWithRootObject(user);
    if (!data) return nullptr;
    return std::dynamic_pointer_cast<UserClass>(NSKeyedUnarchiver::unarchiveObjectWithData(*data));
}

TEST(UserClassTest, WritesThreeTextsInOrder) {
    UserClass user("Me", "defEmail", "defUid");
    MapCoder coder;
    user.encodeWithCoder(coder);
    // Whole vectors are compared, so an extra key or a swapped pair fails too.
    EXPECT_EQ(coder.writtenKeys(), (std::vector<std::string>{"name", "email", "uid"}));
    EXPECT_EQ(coder.writtenText("name"), "Me");
    EXPECT_EQ(coder.writtenText("email"), "defEmail");
    EXPECT_EQ(coder.writtenText("uid"), "defUid");
}

TEST(UserClassTest, AnAbsentFieldIsWrittenAsNothing) {
    UserClass user("Me", "defEmail", "defUid");
    user.setEmail(std::nullopt);
    MapCoder coder;
    user.encodeWithCoder(coder);
    ASSERT_EQ(coder.written.size(), 3u);
    // The key keeps its place with a nil object: entry 1 is the email because the order is name,
    // email, uid.
    EXPECT_EQ(coder.written[1].second, nullptr);
    EXPECT_EQ(coder.writtenText("uid"), "defUid");
}

TEST(UserClassTest, ReadsTheThreeKeysInOrderWhateverElseTheRecordHolds) {
    MapCoder coder({{"uid", NSString::make("u1")},
                    {"email", NSString::make("a@b")},
                    {"name", NSString::make("Ann")},
                    {"phone", NSNumber::make(std::int64_t{5})}});
    auto user = UserClass::initWithCoder(coder);
    ASSERT_NE(user, nullptr);
    // The coder's map is sorted by key, so this order comes from the decoder's own requests;
    // "phone" is not among them.
    EXPECT_EQ(coder.asked, (std::vector<std::string>{"name", "email", "uid"}));
    EXPECT_EQ(user->name(), "Ann");
    EXPECT_EQ(user->email(), "a@b");
    EXPECT_EQ(user->uid(), "u1");
}

// MapCoder answers null both for a removed key and for a nil value, so "no uid" and "nil email"
// look alike to the decoder. A user whose email was cleared can thus be encoded, but such a record
// is not accepted back.
TEST(UserClassTest, RefusesARecordThatIsNotAUserRecord) {
    const RecordChange cases[] = {
        {"no uid", "uid", nullptr, true},
        {"no name", "name", nullptr, true},
        {"nil email", "email", nullptr, false},
        {"number for the name", "name", NSNumber::make(std::int64_t{7}), false},
        {"array for the uid", "uid", NSArray::make({}), false},
    };
    expectEachChangeRefused({{"name", NSString::make("Me")},
                             {"email", NSString::make("defEmail")},
                             {"uid", NSString::make("defUid")}},
                            cases, [](NSCoder& coder) { return UserClass::initWithCoder(coder); });
}

// The empty texts must come back as texts, not as absent fields, and the third case carries
// characters of more than one byte in UTF-8.
TEST(UserClassTest, RoundTripsThroughAKeyedArchive) {
    const struct {
        const char* name;
        const char* email;
        const char* uid;
    } cases[] = {{"Me", "defEmail", "defUid"}, {"", "", ""}, {"Zoë", "zoë@example.org", "ü-1"}};
    for (const auto& c : cases) {
        auto back = roundTrip(std::make_shared<UserClass>(c.name, c.email, c.uid));
        ASSERT_NE(back, nullptr) << c.name;
        EXPECT_EQ(back->name(), c.name);
        EXPECT_EQ(back->email(), c.email);
        EXPECT_EQ(back->uid(), c.uid);
    }
}

TEST(UserClassTest, RuntimeEntries) {
    const ObjCClass* cls = NSClassFromString("Larderly.UserClass");
    ASSERT_NE(cls, nullptr);
    for (const char* selector :
         {"name", "setName:", "email", "setEmail:", "uid", "setUid:", "encodeWithCoder:"})
        EXPECT_NE(cls->instanceMethod(selector), nullptr) << selector;
    // The arguments are boxed as std::string, and the results are unboxed with std::any_cast,
    // which throws unless the held type matches exactly; so these lines also pin the types used at
    // the runtime boundary.
    id made =
        std::any_cast<id>(cls->sendClass("initWithInpName:inpEmail:inpUid:",
                                         {std::string("Me"), std::string("e"), std::string("u")}));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::any_cast<std::optional<std::string>>(ObjCClass::send(*made, "uid")), "u");
    EXPECT_NE(cls->classMethod("initWithCoder:"), nullptr);
}

}  // namespace
