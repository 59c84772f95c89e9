// The signed-in user as the login reply describes it. Plain value.
#pragma once

#include <string>

struct UserInfo {
  int id = 0;
  int account_id = 0;
  std::string auth_key;
  int is_activated = 0;
  std::string role;
  std::string first_name;
  std::string last_name;
  std::string username;
  std::string mobile;
  std::string phone;
  std::string email;
  std::string contact_email;
  bool has_password = false;  // the reply's "password" is a non-zero number
  int is_verify = 0;
  std::string date_created;
  std::string date_updated;
};
