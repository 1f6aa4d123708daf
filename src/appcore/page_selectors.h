#pragma once

// The site's page elements that the program reads and clicks, by CSS selector.

namespace autostudy::selectors {

// The video player's play/pause button; its "aria-label" reads "Play" or "Pause".
inline constexpr char kPlayButton[] = ".plyr__controls button";
// The line under the video with the target and the reached percentage.
inline constexpr char kProgressLine[] = ".video_dabiao";
inline constexpr char kPrimaryButtonLabel[] =
    ".el-message-box__btns button.el-button--primary span";
inline constexpr char kPrimaryButton[] = ".el-message-box__btns button.el-button--primary";
inline constexpr char kPlayDialogButtonLabel[] =
    ".el-message-box__wrapper .el-message-box__btns button span";
inline constexpr char kPlayDialogButton[] = ".el-message-box__btns button";
inline constexpr char kFooterButtonLabel[] = ".dialog-footer button span";
inline constexpr char kFooterButton[] = ".dialog-footer button";
// The footer buttons looked at, in page order.
inline constexpr int kFooterButtonsLooked = 5;
// A sign-in form's password field: the one thing every site's sign-in page shows.
inline constexpr char kPasswordField[] = "input[type=password]";
// The practice page's option labels and its submit link.
inline constexpr char kOptionLabels[] = "ul li label";
inline constexpr char kSubmitButton[] = ".sjm_submit a";

}  // namespace autostudy::selectors
