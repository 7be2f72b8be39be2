#pragma once

// Everything of the UIKit-shaped layer.

#include "NSIndexPath.h"
#include "UIAlertController.h"
#include "UIApplication.h"
#include "UIButton.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIKitTypes.h"
#include "UILabel.h"
#include "UIResponder.h"
#include "UIStoryboard.h"
#include "UITableView.h"
#include "UITableViewCell.h"
#include "UITextField.h"
#include "UIView.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "platform/foundation/NSAttributedString.h"
