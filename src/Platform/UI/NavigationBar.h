#pragma once

#include <memory>
#include <optional>
#include <string>

#include <obrix/Platform/UI/View.h>

#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"

namespace obrix::platform {

// The bar at the top of a navigation controller: the top screen's title and the Back control. Its tint
// colour (the view's) colours the Back control; with user interaction off the Back control takes no tap.
class NavigationBar : public View {
public:
    static constexpr double kHeight = 64;  // the status bar's 20 points and the bar's 44

    NavigationBar();
    explicit NavigationBar(Rect frame);

    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent) { translucent_ = translucent; }

    const std::shared_ptr<Button>& backButton() const { return backButton_; }
    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }

    void layoutSubviews() override;
    std::string dumpDetails() const override;
    void draw(Canvas& canvas) const override;

private:
    bool translucent_ = true;
    std::shared_ptr<Button> backButton_;
    std::shared_ptr<Label> titleLabel_;
};

}  // namespace obrix::platform
