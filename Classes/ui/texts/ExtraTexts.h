// Texts of this client that the built-in UI text tables do not hold (those
// keep the service's own texts exactly), in the same three languages and
// following the same language choice. Constant data; UI thread.
#pragma once

#include <string>

class ExtraTexts {
 public:
  enum Id {
    kOpenInBrowser,   // asked before a server's address goes to the browser
    kNoCameraAnswer,  // a firmware update the camera never answered
    kNoFirmwareInfo,  // a camera whose serial number names no model
    kUnknown,         // a figure the camera's text did not hold
    kConfirmDelete,      // asked before a scene or trigger is deleted
    kConfirmArmScene,    // asked before a scene that arms the home runs
    kSceneDisarms,       // told when a scene that disarms the home is saved
    kTriggerDisarms,     // told when a trigger that runs such a scene is saved
    kDeviceGone,         // marks a trigger or scene whose device was removed
    kChooseArmLevel,     // a scene's security action without a level
    kStartBeforeEnd,     // a schedule whose start is not before its end
    kPickADay,           // a schedule without any weekday
    kConfirmDeleteHub,   // asked before a hub is deleted
    kNoUpnpGateway,      // no router answered the port-mapping search
    kConfirmPortMapping, // asked before a router port is opened; "{port}" is the port
    kShowPassword,       // reveals a masked field
    kHidePassword,       // masks it again
    kRecordingExpired,   // a tapped event whose recording left cloud storage
    kStoragePlan,        // the title of a camera's recording-target row
    kMoreCloudStorage,   // that row's way to the cloud-storage plans
    kGoogleDrive,        // that row's Google Drive target
    kNotAvailable,       // a recording type no target offers
    kDriveNotLinked,     // the server holds no Drive access for the account
    kStorageRegion,      // the region the account's recordings are kept in
    kSwitchMode,         // the side menu's way to this PC's role choice
    kVideoSaved,         // a saved video; "{path}" is where it is
    kNothingToSave,      // the record button while no picture plays
    kSaveDiskFull,       // saving stopped: "{folder}"'s disk is full
    kSaveNoAccess,       // "{folder}" takes no file
    kSaveFailed,         // any other failure to save into "{folder}"
    kSaveNoPicture,      // saving ended before a whole picture came
    kSavedUntilChange,   // a saved video that ends where the camera's stream changed; "{path}"
    kTimelapseNotSaved,  // the record button while timelapse plays
    kCount,
  };
  static std::string get(Id id);
};
