#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSObject.h"

// A user: the owner of grocery lists. Archived as "Larderly.UserClass".
class UserClass : public NSObject {
  public:
    virtual const std::optional<std::string>& name() const { return name_; }
    virtual void setName(std::optional<std::string> v) { name_ = std::move(v); }
    virtual std::optional<std::string>& mutableName() { return name_; }

    virtual const std::optional<std::string>& email() const { return email_; }
    virtual void setEmail(std::optional<std::string> v) { email_ = std::move(v); }
    virtual std::optional<std::string>& mutableEmail() { return email_; }

    virtual const std::optional<std::string>& uid() const { return uid_; }
    virtual void setUid(std::optional<std::string> v) { uid_ = std::move(v); }
    virtual std::optional<std::string>& mutableUid() { return uid_; }

    UserClass(std::string inpName, std::string inpEmail, std::string inpUid);

    virtual void encodeWithCoder(NSCoder& coder);
    // Nothing when the record lacks a key, holds nil under one, or holds a non-text.
    static std::shared_ptr<UserClass> initWithCoder(NSCoder& coder);

  private:
    std::optional<std::string> name_;
    std::optional<std::string> email_;
    std::optional<std::string> uid_;
};
