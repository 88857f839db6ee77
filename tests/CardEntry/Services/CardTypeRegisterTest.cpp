/*
 * Checks how a register picks a card type from the first characters of a number. It takes the
 * registered type with the longest matching prefix, trying at most six UTF-16 units, and gives a
 * new UnknownCard when nothing matches. Where two types share a prefix, the earlier one in the
 * list wins, so the order of registration matters. The list and the types are shared objects that
 * can be changed without going through the register, and a lookup has to follow such changes. One
 * default list and one shared register serve the whole process, also when several threads ask for
 * them.
 */
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "CardEntry/Model/AmericanExpress.h"
#include "CardEntry/Model/ChinaUnionPay.h"
#include "CardEntry/Model/DinnersClub.h"
#include "CardEntry/Model/Discover.h"
#include "CardEntry/Model/JCB.h"
#include "CardEntry/Model/MasterCard.h"
#include "CardEntry/Model/UnknownCard.h"
#include "CardEntry/Model/Visa.h"
#include "CardEntry/Services/CardTypeRegister.h"

namespace obrix {
namespace {

using CardTypeList = CardTypeRegister::CardTypeList;

// Keeps three cases apart: a null pointer, a type without a name, and the named "Unknown" type
// that a miss returns.
std::string nameOf(const std::shared_ptr<CardType>& type) { return type ? type->name().value_or("(none)") : "(null)"; }

// The rows sit on both sides of the edges where a longer prefix takes over. "62212" is China
// UnionPay through "62", while "622126" is a longer match for Discover. A prefix that is only
// partly typed does not count, so "601" is Unknown until "6011". The text is not cleaned first:
// "6221-26" has no six-digit start and falls back to "62", and a leading blank or hyphen finds
// nothing.
TEST(CardTypeRegisterTest, FindsTheLongestKnownPrefix) {
    const auto registry = CardTypeRegister::sharedCardTypeRegister();
    const struct {
        const char* text;
        const char* found;
    } rows[] = {
        {"4", "Visa"},
        {"4111111111111111", "Visa"},
        {"62", "China UnionPay"},
        {"6221", "China UnionPay"},
        {"62212", "China UnionPay"},
        {"622125", "China UnionPay"},
        {"622126", "Discover"},
        {"6221261234567890", "Discover"},
        {"622925", "Discover"},
        {"622926", "China UnionPay"},
        {"65", "Discover"},
        {"6011", "Discover"},
        {"601", "Unknown"},
        {"644", "Discover"},
        {"649", "Discover"},
        {"643", "Unknown"},
        {"3", "Unknown"},
        {"30", "Unknown"},
        {"35", "Unknown"},
        {"300", "Dinners Club"},
        {"305", "Dinners Club"},
        {"306", "Unknown"},
        {"309", "Dinners Club"},
        {"3096", "JCB"},
        {"3088", "JCB"},
        {"3112", "JCB"},
        {"3158", "JCB"},
        {"3337", "JCB"},
        {"3527", "Unknown"},
        {"3528", "JCB"},
        {"3589", "JCB"},
        {"3590", "Unknown"},
        {"36", "Dinners Club"},
        {"38", "Dinners Club"},
        {"39", "Dinners Club"},
        {"34", "Amex"},
        {"37", "Amex"},
        {"378282246310005", "Amex"},
        {"51", "Master"},
        {"55", "Master"},
        {"50", "Unknown"},
        {"56", "Unknown"},
        {"2220", "Unknown"},
        {"2221", "Master"},
        {"2720", "Master"},
        {"2721", "Unknown"},
        {"2014", "Dinners Club"},
        {"2149", "Dinners Club"},
        {"1234567890", "Unknown"},
        {"4111-1", "Visa"},
        {"6221-26", "China UnionPay"},
        {"3096-1", "JCB"},
        {"-4111", "Unknown"},
        {" 4111", "Unknown"},
        {"\xEF\xBC\x94", "Unknown"},  // a full-width 4 is not the prefix 4
    };
    // The same types put into a register's list in place, behind its back: it finds the same.
    CardTypeRegister editedInPlace;
    *editedInPlace.registeredCardType() = CardTypeRegister::sharedDefaultCardTypes();
    for (const auto& row : rows) {
        EXPECT_EQ(nameOf(registry->CardTypeFind(row.text)), row.found) << "text \"" << row.text << "\"";
        EXPECT_EQ(nameOf(editedInPlace.CardTypeFind(row.text)), row.found) << "edited in place, text \"" << row.text << "\"";
    }
}

TEST(CardTypeRegisterTest, AFoundTypeIsTheRegisteredInstanceAndAMissIsAlwaysNew) {
    const auto registry = CardTypeRegister::sharedCardTypeRegister();
    const auto& defaults = CardTypeRegister::sharedDefaultCardTypes();
    EXPECT_EQ(registry->CardTypeFind("4"), defaults[0]);
    EXPECT_EQ(registry->CardTypeFind("4111"), registry->CardTypeFind("42"));

    // Both kinds of miss must make a new object, so a caller that changes the UnknownCard it got
    // does not affect the next caller.
    const struct {
        const char* what;
        const char* text;
    } misses[] = {{"empty text", ""}, {"unknown prefix", "1"}};
    for (const auto& miss : misses) {
        SCOPED_TRACE(miss.what);
        const auto first = registry->CardTypeFind(miss.text);
        // Both results are held at once, so different addresses prove that there are two objects.
        const auto second = registry->CardTypeFind(miss.text);
        ASSERT_NE(dynamic_cast<UnknownCard*>(first.get()), nullptr);
        ASSERT_NE(dynamic_cast<UnknownCard*>(second.get()), nullptr);
        EXPECT_NE(first, second);
    }
}

// The order is checked as well as the content, because it settles which type wins a shared prefix.
TEST(CardTypeRegisterTest, DefaultListAndSharedRegisterHoldTheSameSevenInstances) {
    const auto& defaults = CardTypeRegister::sharedDefaultCardTypes();
    const std::vector<const std::type_info*> order = {&typeid(Visa), &typeid(MasterCard), &typeid(AmericanExpress),
                                                      &typeid(JCB),  &typeid(ChinaUnionPay), &typeid(Discover),
                                                      &typeid(DinnersClub)};
    // Has to hold before the loop, which indexes both lists with one counter.
    ASSERT_EQ(defaults.size(), order.size());
    // Dereferencing the pointer makes typeid report the class of the object and not the declared
    // CardType.
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(typeid(*defaults[i]), *order[i]) << i;
    // Compares addresses: the list is returned by reference and is the same object at each call.
    EXPECT_EQ(&CardTypeRegister::sharedDefaultCardTypes(), &defaults);
    EXPECT_EQ(CardTypeRegister::sharedCardTypeRegister(), CardTypeRegister::sharedCardTypeRegister());
    // The elements are shared pointers, so equal lists mean the same instances and not merely
    // equal types.
    EXPECT_EQ(*CardTypeRegister::sharedCardTypeRegister()->registeredCardType(), defaults);
}

// Eight threads may make the first request together, and they must still end up with one register
// and one list.
TEST(CardTypeRegisterTest, SharedValuesAreMadeOnceAcrossThreads) {
    std::vector<std::shared_ptr<CardTypeRegister>> seen(8);
    std::vector<const CardTypeList*> lists(8);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while the threads run. With its
    // own slot to write to, a thread needs no lock.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            seen[i] = CardTypeRegister::sharedCardTypeRegister();
            lists[i] = &CardTypeRegister::sharedDefaultCardTypes();
            // Looks up in the shared register from several threads at once. The last digit moves
            // across an edge: 622125 is China UnionPay and 622126 is Discover.
            for (int k = 0; k < 200; ++k) seen[i]->CardTypeFind("62212" + std::to_string(k % 10));
        });
    // The slots may be read only after the threads have been joined.
    for (auto& thread : threads) thread.join();
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], seen[0]);
        EXPECT_EQ(lists[i], lists[0]);
    }
}

// A register made without arguments has an empty list, not a null one, so types can be added to it
// at once. One made from a list knows just those types: "6011" is Unknown although Discover is
// among the defaults.
TEST(CardTypeRegisterTest, RegistersMadeBothWays) {
    CardTypeRegister empty;
    ASSERT_NE(empty.registeredCardType(), nullptr);
    EXPECT_TRUE(empty.registeredCardType()->empty());
    for (const char* text : {"4", "4111111111111111", "34", "6011", ""})
        EXPECT_EQ(nameOf(empty.CardTypeFind(text)), "Unknown") << text;

    CardTypeList accepted = {std::make_shared<Visa>(), std::make_shared<MasterCard>(),
                             std::make_shared<AmericanExpress>()};
    CardTypeRegister cardForm(accepted);
    EXPECT_EQ(*cardForm.registeredCardType(), accepted);  // the same instances in the same order
    EXPECT_EQ(nameOf(cardForm.CardTypeFind("6011")), "Unknown");
    EXPECT_EQ(cardForm.CardTypeFind("37"), accepted[2]);

    // Later changes to the given list do not reach the register.
    accepted.push_back(std::make_shared<Discover>());
    EXPECT_EQ(cardForm.registeredCardType()->size(), 3u);
    EXPECT_EQ(nameOf(cardForm.CardTypeFind("6011")), "Unknown");
}

// Registering compares pointers and not classes or prefixes, so a second Visa object gets in while
// the same one does not.
TEST(CardTypeRegisterTest, RegisterCardComparesByIdentity) {
    const auto visa = std::make_shared<Visa>();
    CardTypeRegister registry(CardTypeList{visa});
    registry.registerCard(visa);
    EXPECT_EQ(registry.registeredCardType()->size(), 1u) << "the same instance is not added twice";

    const auto secondVisa = std::make_shared<Visa>();
    registry.registerCard(secondVisa);
    ASSERT_EQ(registry.registeredCardType()->size(), 2u) << "another instance of the class is added";
    EXPECT_EQ(registry.CardTypeFind("4"), visa) << "the earlier type wins a shared prefix";

    // A later type is found where no earlier one matches as long a prefix.
    auto wide = std::make_shared<Visa>();
    // "4111" matches "41" here and only "4" in the first Visa, so the longer prefix beats the
    // earlier place in the list. "42" has no such match and goes back to the first Visa.
    wide->setIdentifyingDigits(std::set<std::string>{"41", "5"});
    registry.registerCard(wide);
    EXPECT_EQ(registry.CardTypeFind("4111"), wide);
    EXPECT_EQ(registry.CardTypeFind("42"), visa);
    EXPECT_EQ(registry.CardTypeFind("5"), wide);
}

// Each change is followed by a lookup, so an answer or index kept from before the change would
// show up as a wrong type.
TEST(CardTypeRegisterTest, LookupsFollowChangesToTheListAndThePrefixes) {
    CardTypeRegister registry;
    // Looks up before anything is registered, so that this miss would be found again if it were
    // remembered.
    EXPECT_EQ(nameOf(registry.CardTypeFind("4")), "Unknown");
    const auto visa = std::make_shared<Visa>();
    registry.registerCard(visa);
    EXPECT_EQ(registry.CardTypeFind("4"), visa);

    // The prefixes change on the type itself, with no call to the register. The old prefix must
    // stop matching and the new one must start.
    visa->setIdentifyingDigits(std::set<std::string>{"9"});
    EXPECT_EQ(nameOf(registry.CardTypeFind("4")), "Unknown");
    EXPECT_EQ(registry.CardTypeFind("9"), visa);

    const auto jcb = std::make_shared<JCB>();
    (*registry.registeredCardType())[0] = jcb;  // the list is shared: edited in place
    EXPECT_EQ(registry.CardTypeFind("3528"), jcb);
    EXPECT_EQ(nameOf(registry.CardTypeFind("9")), "Unknown");

    // A null list is allowed and acts as an empty one in a lookup.
    registry.setRegisteredCardType(nullptr);
    EXPECT_EQ(nameOf(registry.CardTypeFind("3528")), "Unknown");
    registry.registerCard(jcb);  // a register without a list stays without one
    EXPECT_EQ(registry.registeredCardType(), nullptr);
}

TEST(CardTypeRegisterTest, AListEmptiedAndRefilledInPlaceIsLookedUpAnew) {
    // The new type may take the very memory of the one it replaces.
    auto registry = std::make_shared<CardTypeRegister>(CardTypeList{std::make_shared<Visa>()});
    // This lookup gives the register something it could wrongly remember when the list is
    // refilled.
    EXPECT_EQ(nameOf(registry->CardTypeFind("4")), "Visa");
    // Nothing else in the test holds the Visa, so clearing the list can free it. The list then has
    // one entry again, and neither its length nor the entry's address is sure to show that the
    // type has changed.
    registry->registeredCardType()->clear();
    registry->registeredCardType()->push_back(std::make_shared<JCB>());
    EXPECT_EQ(nameOf(registry->CardTypeFind("4")), "Unknown");
    EXPECT_EQ(nameOf(registry->CardTypeFind("3528")), "JCB");
}

// Counting in bytes or in whole characters would cut the text at a different place. The emoji with
// "123456" is eight units long; its first six are the emoji and "1234", which is a registered
// prefix.
TEST(CardTypeRegisterTest, PrefixesAreCountedInUtf16Units) {
    auto custom = std::make_shared<CardType>();
    custom->setName("Custom");
    // "é" is one unit, the emoji two: "é12345" has six units, "\U0001F6001234" has six, "\U0001F60012345" seven.
    custom->setIdentifyingDigits(std::set<std::string>{"\xC3\xA9" "12345", "\U0001F600" "1234", "\U0001F600" "12345"});
    CardTypeRegister registry(CardTypeList{custom});
    EXPECT_EQ(registry.CardTypeFind("\xC3\xA9" "123456"), custom);
    EXPECT_EQ(registry.CardTypeFind("\U0001F600" "123456"), custom);
    EXPECT_EQ(nameOf(registry.CardTypeFind("\U0001F600" "12")), "Unknown");
    // A seven-unit prefix is never tried.
    auto seven = std::make_shared<CardType>();
    seven->setIdentifyingDigits(std::set<std::string>{"1234567"});
    CardTypeRegister longer(CardTypeList{seven});
    EXPECT_EQ(nameOf(longer.CardTypeFind("1234567")), "Unknown");
}

// The property can be set and read back, but a lookup uses the registered list alone. With the
// defaults stored here and nothing registered, "4" stays Unknown.
TEST(CardTypeRegisterTest, DefaultCardTypesPropertyIsOnlyKept) {
    CardTypeRegister registry;
    EXPECT_TRUE(registry.defaultCardTypes().empty());
    registry.setDefaultCardTypes(CardTypeRegister::sharedDefaultCardTypes());
    EXPECT_EQ(registry.defaultCardTypes(), CardTypeRegister::sharedDefaultCardTypes());
    EXPECT_EQ(nameOf(registry.CardTypeFind("4")), "Unknown");
}

}  // namespace
}  // namespace obrix
