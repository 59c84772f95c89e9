// The client's one dialog: message box, confirmation and pick list. Owns
// its list, message panel, buttons and callbacks; lives in the running
// scene under the name "PopListView" (or a pick-list name). UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cocos2d.h"

class PopListView : public cocos2d::ui::Layout {
 public:
  enum ButtonKind { kListOnly = 0, kOkOnly = 1, kCancelOnly = 2, kOkAndCancel = 3 };
  enum ButtonType { kCancelButton = 0, kOkButton = 1 };
  using ButtonCallback = std::function<void(cocos2d::Ref*, ButtonType)>;
  using CloseCallback = std::function<void(cocos2d::Ref*)>;

  // Dimmed full-screen pick list without buttons or panel.
  static PopListView* create();
  static PopListView* createWithType(int buttonKind, bool showText, const std::string& text, bool modal);
  bool init() override;
  virtual bool initWithType(int buttonKind, bool showText, bool modal);

  // The dialog width: design width - 80, half the width on a wide screen.
  static float dialogWidth();
  // The window turned while dialogs were open in the running scene (a
  // question the video screen asked, left open as that screen goes): each
  // one laid out over the whole window of the size `before` covers the new
  // one and is centred in it again.
  static void fitOpenToShape(const cocos2d::Size& before);

  virtual void addItem(const std::string& text);
  virtual void addCustomItem(cocos2d::ui::Widget* item);
  std::vector<cocos2d::ui::Widget*> getItems() const { return items; }
  void setText(const std::string& text);
  void setSelectedIndex(int index);
  int getSelectedIndex() const { return selectedIndex; }
  cocos2d::ui::Widget* getSelectedItem() const { return selectedItem; }
  virtual void updateSelection();
  void updateLayout();
  void refreshList();
  void setLayoutMode(int mode) { layoutMode = mode; }

  void setOkCallback(const ButtonCallback& callback) { okCallback = callback; }
  void setCancelCallback(const ButtonCallback& callback) { cancelCallback = callback; }
  void setCloseCallback(const CloseCallback& callback) { closeCallback = callback; }
  void setOkButtonText(const std::string& text);
  void setOkButtonColor(const cocos2d::Color3B& colour);
  void setCancelButtonText(const std::string& text);
  void setCancelButtonColor(const cocos2d::Color3B& colour);
  void setButtonsFontSize(int size);

  virtual void onCancelClicked(cocos2d::Ref* sender);
  virtual void onOkClicked(cocos2d::Ref* sender);
  virtual void onListViewEvent(cocos2d::Ref* sender, cocos2d::ui::ListView::EventType type);
  virtual void close();

  void onEnter() override;
  void onExit() override;

  // A box with one OK button. The title is its line; a message, when given,
  // goes into the panel above it. Every screen shows a plain message as
  // showMessage(text, "", onClose): the text alone, no title line. A titled
  // box is showMessage(title, text, onClose). An empty title reads "Error"
  // (the loading overlay's time-out notice relies on it).
  // Each show returns the box it put up (null when none could show), for a
  // screen whose callbacks the box holds to close it as it leaves.
  static PopListView* showMessage(const std::string& title, const std::string& message,
                                  const CloseCallback& closeCallback);
  static PopListView* showMessageIn(const std::string& title, const std::string& message, cocos2d::Node* parent,
                                    const CloseCallback& closeCallback);
  static PopListView* showMessageWithButton(const std::string& title, const std::string& message,
                                            const ButtonCallback& okCallback, const std::string& caption);
  static PopListView* showConfirm(const std::string& message, const std::string& title, cocos2d::Node* parent,
                                  const ButtonCallback& okCallback, const ButtonCallback& cancelCallback);
  static PopListView* showConfirmWithTexts(const std::string& message, const std::string& title, cocos2d::Node* parent,
                                           const ButtonCallback& okCallback, const std::string& okCaption,
                                           const ButtonCallback& cancelCallback, const std::string& cancelCaption);
  // Removes the running scene's "PopListView"; no callback runs.
  static void removeFromScene();

  cocos2d::ui::ListView* listView = nullptr;
  cocos2d::ui::Layout* textPanel = nullptr;
  cocos2d::ui::Text* messageText = nullptr;
  cocos2d::ui::Button* okButton = nullptr;
  cocos2d::ui::Button* cancelButton = nullptr;
  int getMaxListHeight() const { return maxListHeight; }

  static constexpr const char* kNodeName = "PopListView";
  static constexpr float kPickCloseDelay = 0.2f;  // the picked row shows its mark before the list goes

 private:
  void buildView();
  void buildButtons(float width);
  void fitListHeight();
  static PopListView* buildMessage(const std::string& title, const std::string& message, bool blackTitle);
  static PopListView* buildConfirm(const std::string& title, const ButtonCallback& okCallback,
                                   const std::string& okCaption, const ButtonCallback& cancelCallback,
                                   const std::string& cancelCaption, const std::string& message);

  cocos2d::EventListenerTouchOneByOne* touchListener = nullptr;
  int buttonKind = 0;
  bool modal = false;
  bool showText = false;
  int selectedIndex = -1;
  int maxListHeight = 0;
  cocos2d::ui::Widget* selectedItem = nullptr;
  ButtonCallback cancelCallback;
  ButtonCallback okCallback;
  CloseCallback closeCallback;
  std::vector<cocos2d::ui::Widget*> items;
  int layoutMode = 0;
};
