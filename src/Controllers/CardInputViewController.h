#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <obrix/Controllers/PaymentModalViewDelegate.h>
#include <obrix/Model/Error/QUARNError.h>
#include <obrix/Model/Messages/Response/PaymentResponse.h>
#include <obrix/Model/Service/PaymentRequestDelegate.h>
#include <obrix/Model/Service/PaymentScheme.h>
#include <obrix/Platform/UI/ViewController.h>

#include "CardEntry/CustomView/CVCInputTextField.h"
#include "CardEntry/CustomView/CardInfoTextFieldDelegate.h"
#include "CardEntry/CustomView/MonthInputTextField.h"
#include "CardEntry/CustomView/NumberInputTextField.h"
#include "CardEntry/CustomView/NumberInputTextFieldDelegate.h"
#include "CardEntry/CustomView/YearInputTextField.h"
#include "CustomView/LoadingView.h"
#include "Model/Messages/Response/Payment3DResponse.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TextFieldDelegate.h"

namespace obrix {

enum class ErrorEntry : std::size_t;  // a position in errorCode

// How far the form's view went up for the keyboard: 80 from the first keyboard in landscape on, never reset.
extern double animatedValue;
// Set by the merchant app: while true, the form's checks leave the inline error labels hidden.
extern bool isShowAlert;

// The card form: the payer types the card number, expiry and security code into the card entry fields;
// the form chains them, shows the accepted card types' logos and highlights the number's, checks the
// entries, and submits the encrypted card data. It leaves through one exit, which dismisses it with its
// navigation controller and then reports to the entry object.
//
// Outlets are held weakly, as the scene's view tree owns them. Main thread only, except the one exit, which
// may be called from any thread.
class CardInputViewController : public platform::ViewController,
                                public NumberInputTextFieldDelegate,
                                public CardInfoTextFieldDelegate,
                                public platform::TextFieldDelegate {
public:
    void viewDidLoad() override;
    // Hides (false) or shows (true) the three inline error labels.
    void willShowErrorTxt(bool show);
    void viewDidAppear(bool animated) override;
    // Drops the references to the unknown-card picture, the number and security code fields and the first
    // logo place.
    void removeResources();
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // In landscape the view moves up for the keyboard; the hide moves it back by what its show moved,
    // whatever the orientation then.
    void keyboardWillShow(const std::shared_ptr<platform::Notification>& notification);
    void keyboardWillHide(const std::shared_ptr<platform::Notification>& notification);
    // Moves the view by the distance, up or down, in the animation "animateView".
    void animateViewMoving(bool up, double value);
    // Ends editing, so the keyboard closes.
    void handleSingleTap(const std::shared_ptr<platform::Object>& sender);

    // NumberInputTextFieldDelegate.
    void numberInputTextFieldDidComplete(const std::shared_ptr<NumberInputTextField>& numberInputTextField) override;
    void numberInputTextFieldDidChangeText(const std::shared_ptr<NumberInputTextField>& numberInputTextField) override;
    // CardInfoTextFieldDelegate.
    void textFieldDidEnterValidInfo(const std::shared_ptr<platform::TextField>& textField,
                                    const std::string& text) override;
    void textFieldDidEnterPartiallyValidInfo(const std::shared_ptr<platform::TextField>& textField,
                                             const std::string& text) override;
    void textFieldDidEnterOverflowInfo(const std::shared_ptr<platform::TextField>& textField,
                                       const std::string& text) override;

    // Highlights the logo of the number's card type and records whether it is accepted.
    void updateCardImage(const std::shared_ptr<NumberInputTextField>& numberInputTextField);
    // The pay action; once it has sent the card, later calls do nothing.
    void onConfirmClicked(const std::shared_ptr<platform::Object>& sender);
    // Checks the entries, colouring the failing ones; expiry and security code only with showAll.
    bool validateCard(bool showAll);
    // The one exit: dismisses the form on the main queue, then reports to the entry object.
    void returnWithPaymentResult(std::shared_ptr<PaymentResponse> result, std::shared_ptr<QUARNError> error);
    void showAlertDialog(const std::string& title, const std::string& message);
    // Hands the 3-D Secure data and the entry object to the 3-D Secure page.
    void prepareForSegue(const std::shared_ptr<platform::StoryboardSegue>& segue, const std::any& sender) override;
    void onBackClicked(const std::shared_ptr<platform::Object>& sender);
    void unwindCardInputView(const std::shared_ptr<platform::StoryboardSegue>& segue);

    // Outlets.
    std::shared_ptr<platform::ImageView> cardImage() const { return cardImage_.lock(); }
    void setCardImage(const std::shared_ptr<platform::ImageView>& v) { cardImage_ = v; }
    std::shared_ptr<NumberInputTextField> cardNumberTextField() const { return cardNumberTextField_.lock(); }
    void setCardNumberTextField(const std::shared_ptr<NumberInputTextField>& v) { cardNumberTextField_ = v; }
    std::shared_ptr<MonthInputTextField> monthInputTextField() const { return monthInputTextField_.lock(); }
    void setMonthInputTextField(const std::shared_ptr<MonthInputTextField>& v) { monthInputTextField_ = v; }
    std::shared_ptr<YearInputTextField> yearInputTextField() const { return yearInputTextField_.lock(); }
    void setYearInputTextField(const std::shared_ptr<YearInputTextField>& v) { yearInputTextField_ = v; }
    std::shared_ptr<CVCInputTextField> cvcInputTextField() const { return cvcInputTextField_.lock(); }
    void setCvcInputTextField(const std::shared_ptr<CVCInputTextField>& v) { cvcInputTextField_ = v; }
    std::shared_ptr<platform::Button> confirmButton() const { return confirmButton_.lock(); }
    void setConfirmButton(const std::shared_ptr<platform::Button>& v) { confirmButton_ = v; }
    std::shared_ptr<platform::ImageView> firstImageView() const { return firstImageView_.lock(); }
    void setFirstImageView(const std::shared_ptr<platform::ImageView>& v) { firstImageView_ = v; }
    std::shared_ptr<platform::ImageView> secondImageView() const { return secondImageView_.lock(); }
    void setSecondImageView(const std::shared_ptr<platform::ImageView>& v) { secondImageView_ = v; }
    std::shared_ptr<platform::ImageView> thirdImageView() const { return thirdImageView_.lock(); }
    void setThirdImageView(const std::shared_ptr<platform::ImageView>& v) { thirdImageView_ = v; }
    std::shared_ptr<platform::Label> cardNbrErrorTxt() const { return cardNbrErrorTxt_.lock(); }
    void setCardNbrErrorTxt(const std::shared_ptr<platform::Label>& v) { cardNbrErrorTxt_ = v; }
    std::shared_ptr<platform::Label> expiryDtErrorTxt() const { return expiryDtErrorTxt_.lock(); }
    void setExpiryDtErrorTxt(const std::shared_ptr<platform::Label>& v) { expiryDtErrorTxt_ = v; }
    std::shared_ptr<platform::Label> cvvErrorTxt() const { return cvvErrorTxt_.lock(); }
    void setCvvErrorTxt(const std::shared_ptr<platform::Label>& v) { cvvErrorTxt_ = v; }

    // The logo places of the accepted types; null for a type that is not accepted.
    const std::shared_ptr<platform::ImageView>& visaImageView() const { return visaImageView_; }
    void setVisaImageView(std::shared_ptr<platform::ImageView> v) { visaImageView_ = std::move(v); }
    const std::shared_ptr<platform::ImageView>& masterImageView() const { return masterImageView_; }
    void setMasterImageView(std::shared_ptr<platform::ImageView> v) { masterImageView_ = std::move(v); }
    const std::shared_ptr<platform::ImageView>& amexImageView() const { return amexImageView_; }
    void setAmexImageView(std::shared_ptr<platform::ImageView> v) { amexImageView_ = std::move(v); }
    // The logo places dimmed together; filled by the scene.
    const std::vector<std::shared_ptr<platform::ImageView>>& cardImageViews() const { return cardImageViews_; }
    void setCardImageViews(std::vector<std::shared_ptr<platform::ImageView>> v) { cardImageViews_ = std::move(v); }
    bool inValidCard() const { return inValidCard_; }
    void setInValidCard(bool v) { inValidCard_ = v; }
    const std::shared_ptr<PaymentScheme>& paymentType() const { return paymentType_; }
    void setPaymentType(std::shared_ptr<PaymentScheme> v) { paymentType_ = std::move(v); }
    const std::shared_ptr<PaymentRequestDelegate>& paymentDelegate() const { return paymentDelegate_; }
    void setPaymentDelegate(std::shared_ptr<PaymentRequestDelegate> v) { paymentDelegate_ = std::move(v); }
    const std::shared_ptr<PaymentModalViewDelegate>& modalViewDelegate() const { return modalViewDelegate_; }
    void setModalViewDelegate(std::shared_ptr<PaymentModalViewDelegate> v) { modalViewDelegate_ = std::move(v); }
    const std::shared_ptr<LoadingView>& loadingView() const { return loadingView_; }
    void setLoadingView(std::shared_ptr<LoadingView> v) { loadingView_ = std::move(v); }

private:
    // Ends the form with (2300, 1, error).
    void leaveWith(ErrorEntry error);
    // The card number's type by the number field's register.
    std::shared_ptr<CardType> detectedCardType() const;
    void onSubmissionAnswer(const std::shared_ptr<Payment3DResponse>& answer);
    void onSubmissionFailure(const std::shared_ptr<QUARNError>& error);
    void tearDownOverlay();
    void setNavigationBarLocked(bool locked);

    std::weak_ptr<platform::ImageView> cardImage_;
    std::weak_ptr<NumberInputTextField> cardNumberTextField_;
    std::weak_ptr<MonthInputTextField> monthInputTextField_;
    std::weak_ptr<YearInputTextField> yearInputTextField_;
    std::weak_ptr<CVCInputTextField> cvcInputTextField_;
    std::weak_ptr<platform::Button> confirmButton_;
    std::weak_ptr<platform::ImageView> firstImageView_;
    std::weak_ptr<platform::ImageView> secondImageView_;
    std::weak_ptr<platform::ImageView> thirdImageView_;
    std::weak_ptr<platform::Label> cardNbrErrorTxt_;
    std::weak_ptr<platform::Label> expiryDtErrorTxt_;
    std::weak_ptr<platform::Label> cvvErrorTxt_;
    std::shared_ptr<platform::ImageView> visaImageView_;
    std::shared_ptr<platform::ImageView> masterImageView_;
    std::shared_ptr<platform::ImageView> amexImageView_;
    std::vector<std::shared_ptr<platform::ImageView>> cardImageViews_;
    bool inValidCard_ = false;
    std::shared_ptr<PaymentScheme> paymentType_;
    std::shared_ptr<PaymentRequestDelegate> paymentDelegate_;
    std::shared_ptr<PaymentModalViewDelegate> modalViewDelegate_;
    std::shared_ptr<LoadingView> loadingView_;
    bool left_ = false;  // the one exit has run (main queue only)
    bool submitted_ = false;  // the pay action has sent the card; the form takes no other submission
    double keyboardLift_ = 0;  // how far the keyboard on screen moved the view up; its hide moves it back
};

}  // namespace obrix
