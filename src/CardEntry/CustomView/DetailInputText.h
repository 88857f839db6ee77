#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CardEntry/CustomView/CardInfoTextFieldDelegate.h"
#include "CardEntry/CustomView/StylizedTextField.h"

namespace obrix {

// A card detail field that judges every edit itself: it writes the accepted head of the new text,
// reports it and any overflow to its card info delegate, places the caret, and never lets the text
// field apply the edit. Subclasses give the rule through the four operations below.
class DetailInputText : public StylizedTextField {
public:
    explicit DetailInputText(const Coder& coder);

    // How many units the field holds: 2.
    virtual std::int32_t expectedInputLength() const;
    // With partiallyValid true: may the text stand in the field as a beginning; with false: is it
    // complete and valid. True for every text here.
    virtual bool isInputValid(const std::string& text, bool partiallyValid) const;
    // The text as the field completes it: unchanged here.
    virtual std::string autocomplete(const std::string& text) const;
    // The first expectedInputLength units (all when shorter) and the rest, possibly empty. A cut that
    // would split a surrogate pair is made before the pair.
    virtual std::vector<std::string> split(const std::string& text) const;

    // The editing rule; always false.
    bool textFieldShouldChangeCharactersInRange(const std::shared_ptr<platform::TextField>& textField,
                                                platform::Range range, const std::string& replacement) override;

    std::shared_ptr<CardInfoTextFieldDelegate> cardInfoTextFieldDelegate() const {
        return cardInfoTextFieldDelegate_.lock();
    }
    // Held weakly.
    void setCardInfoTextFieldDelegate(const std::shared_ptr<CardInfoTextFieldDelegate>& delegate) {
        cardInfoTextFieldDelegate_ = delegate;
    }

private:
    std::weak_ptr<CardInfoTextFieldDelegate> cardInfoTextFieldDelegate_;
};

}  // namespace obrix
