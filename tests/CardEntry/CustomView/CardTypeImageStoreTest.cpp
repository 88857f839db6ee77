/*
 * Checks which picture the image store picks for a card type, using the framework's real resource
 * bundle. Logos are looked up by the type's name, while the security code picture goes by its
 * class, so renamed and derived types are used to tell the two rules apart. Missing images, types
 * and bundles are tried as well.
 */
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "CardEntry/CustomView/CardTypeImageStore.h"
#include "CardEntry/Model/AmericanExpress.h"
#include "CardEntry/Model/UnknownCard.h"
#include "CardEntry/Model/Visa.h"
#include "CardEntry/Services/CardTypeRegister.h"
#include "Platform/Foundation/FileData.h"
#include "Util/FrameworkBundle.h"

namespace obrix {
namespace {

// A type that is an American Express by class, whatever its name.
class CorporateAmex : public AmericanExpress {
public:
    // The changed name leaves the type without a logo but must not affect its security code
    // picture.
    CorporateAmex() { setName("Corporate"); }
};

TEST(CardTypeImageStoreTest, EveryDefaultTypeAndTheFallbackHaveALogo) {
    const auto bundle = frameworkClassBundle();
    ASSERT_NE(bundle, nullptr);
    // The rows rely on the order of the default list, Visa first and Diners Club last; reordering
    // that list means reordering these.
    const struct {
        std::shared_ptr<CardType> type;
        const char* image;
    } rows[] = {
        {CardTypeRegister::sharedDefaultCardTypes()[0], "visa"},
        {CardTypeRegister::sharedDefaultCardTypes()[1], "master"},
        {CardTypeRegister::sharedDefaultCardTypes()[2], "amex"},
        {CardTypeRegister::sharedDefaultCardTypes()[3], "jcb"},
        {CardTypeRegister::sharedDefaultCardTypes()[4], "china unionpay"},
        {CardTypeRegister::sharedDefaultCardTypes()[5], "discover"},
        {CardTypeRegister::sharedDefaultCardTypes()[6], "dinners club"},
        {std::make_shared<UnknownCard>(), "unknown"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.image);
        const auto logo = image(bundle, row.type);
        ASSERT_NE(logo, nullptr);
        EXPECT_EQ(logo->name(), row.image);
        // A matching name does not prove that the file is there, so the picture is also read from
        // its path and must hold some bytes.
        const auto picture = platform::fileContents(logo->path());
        ASSERT_TRUE(picture.has_value()) << logo->path();
        EXPECT_FALSE(picture->empty()) << logo->path();
    }
}

// A null type and the fallback type both get the general picture, so a picture can be shown before
// the card is recognised.
TEST(CardTypeImageStoreTest, SecurityCodePictureByClass) {
    const auto bundle = frameworkClassBundle();
    const struct {
        const char* what;
        std::shared_ptr<CardType> type;
        const char* image;
    } rows[] = {
        {"American Express", std::make_shared<AmericanExpress>(), "AmexCVC"},
        {"a subclass of it", std::make_shared<CorporateAmex>(), "AmexCVC"},
        {"Visa", std::make_shared<Visa>(), "CVC"},
        {"Visa renamed Amex is still Visa", [] {
             auto visa = std::make_shared<Visa>();
             visa->setName("Amex");
             return visa;
         }(), "CVC"},
        {"fallback", std::make_shared<UnknownCard>(), "CVC"},
        {"no type", nullptr, "CVC"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto picture = cvcImage(bundle, row.type);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->name(), row.image);
    }
}

TEST(CardTypeImageStoreTest, NothingWhenTheBundleHasNoSuchImage) {
    const auto bundle = frameworkClassBundle();
    // A type with no name set has nothing to look a logo up by.
    auto nameless = std::make_shared<CardType>();
    EXPECT_EQ(image(bundle, nameless), nullptr);
    EXPECT_EQ(image(bundle, std::make_shared<CorporateAmex>()), nullptr) << "no image named corporate";
    EXPECT_EQ(image(bundle, nullptr), nullptr);
    // The temporary directory stands in for a bundle without the framework's images. There even
    // the general security code picture is missing, so the result is null and not a substitute.
    auto emptyBundle = std::make_shared<platform::Bundle>(std::filesystem::temp_directory_path().string());
    EXPECT_EQ(image(emptyBundle, std::make_shared<Visa>()), nullptr);
    EXPECT_EQ(cvcImage(emptyBundle, std::make_shared<Visa>()), nullptr);
    // A null bundle gives no image, just as a null type does above.
    EXPECT_EQ(image(nullptr, std::make_shared<Visa>()), nullptr);
}

}  // namespace
}  // namespace obrix
