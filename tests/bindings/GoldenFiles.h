/*
 * Holds the patcher's expected output as raw-string fragments that the tests join into whole
 * files. The patcher's own output is indented by four spaces, has its keys sorted, has no trailing
 * newline and keeps non-ASCII text as UTF-8 bytes, while the SteamVR-style input ends with a
 * newline. Each entry fragment sits at eight spaces and ends with a comma and newline so another
 * can follow it. The system fragment also closes the "bindings" object, so head, entries, system
 * fragment and tail must be joined in that order.
 */
#pragma once
// Byte-exact files as the patcher must write them, and a generic-headset
// bindings file laid out the way SteamVR writes its own (three-space indent,
// " : " separators, members in SteamVR's order, not sorted).

namespace ravelt::bindings::testing {

// The two laser-mouse entries inside a "bindings" object one level down.
inline constexpr const char* kLasermouseEntriesGolden = R"json(        "/actions/lasermouse": {
            "poses": [
                {
                    "output": "/actions/lasermouse/in/Pointer",
                    "path": "/user/head/pose/raw"
                }
            ],
            "sources": [
                {
                    "inputs": {
                        "click": {
                            "output": "/actions/lasermouse/in/LeftClick"
                        }
                    },
                    "mode": "button",
                    "path": "/user/head/input/system"
                }
            ]
        },
        "/actions/lasermouse_secondary": {
            "poses": [],
            "sources": [
                {
                    "inputs": {
                        "click": {
                            "output": "/actions/lasermouse_secondary/in/SwitchLaserHand"
                        }
                    },
                    "mode": "button",
                    "path": "/user/head/input/system"
                }
            ]
        },
)json";

// The system entry, the last member of its "bindings" object.
inline constexpr const char* kSystemEntryGolden = R"json(        "/actions/system": {
            "sources": [
                {
                    "inputs": {
                        "double": {
                            "output": "/actions/system/in/ToggleRoomView"
                        },
                        "single": {
                            "output": "/actions/system/in/ToggleDashboard"
                        }
                    },
                    "mode": "complex_button",
                    "path": "/user/head/input/system"
                }
            ]
        }
    },
)json";

// Opens a compositor bindings file up to its "bindings" member; the members before it are sorted,
// so alias_info comes before app_key. Joined with the two laser-mouse entries, the system entry
// and kCompositorBindingsTail, it gives the bytes that buildCompositorBindings("lighthouse_hmd")
// must dump to.
inline constexpr const char* kCompositorBindingsHead = R"json({
    "action_manifest_version": 0,
    "alias_info": {},
    "app_key": "openvr.component.vrcompositor",
    "bindings": {
)json";

// Members after "bindings", with the controller type in both controller_type and name. A true
// ravelt_patched_v2 marker is what later runs read as a file already current, and the fragment
// ends at the closing brace with no newline.
inline constexpr const char* kCompositorBindingsTail = R"json(    "category": "steamvr_input",
    "controller_type": "lighthouse_hmd",
    "description": "",
    "name": "Ravelt HMD dashboard bindings (lighthouse_hmd)",
    "options": {},
    "ravelt_patched_v2": true,
    "simulated_actions": []
})json";

// The lighthouse_hmd input profile; its binding_url names the bindings file that the patcher
// writes beside it, so it must match the bindings file name the tests expect.
inline constexpr const char* kInputProfileGolden = R"json({
    "controller_type": "lighthouse_hmd",
    "default_bindings": [
        {
            "app_key": "openvr.component.vrcompositor",
            "binding_url": "vrcompositor_bindings_lighthouse_hmd.json"
        }
    ],
    "input_bindingui_mode": "hmd",
    "input_source": {
        "/input/system": {
            "order": 1,
            "type": "button"
        },
        "/pose/raw": {
            "type": "pose"
        }
    },
    "jsonid": "input_profile",
    "ravelt_patched_v2": true
})json";

// SteamVR-style input for the patch tests. It has hand-based system and laser-mouse entries that
// the patch replaces, mirror and chaperone sets it must keep, and a non-ASCII description that
// must come back as the same UTF-8 bytes. It has no alias_info member, so the patched form has
// none either.
inline constexpr const char* kSteamGenericHmdBindings = R"json({
   "bindings" : {
      "/actions/system" : {
         "sources" : [
            {
               "inputs" : {
                  "click" : {
                     "output" : "/actions/system/in/ToggleDashboard"
                  }
               },
               "mode" : "button",
               "path" : "/user/hand/left/input/system"
            }
         ]
      },
      "/actions/mirror" : {
         "sources" : [
            {
               "inputs" : {
                  "click" : {
                     "output" : "/actions/mirror/in/ToggleMirror"
                  }
               },
               "mode" : "button",
               "path" : "/user/hand/right/input/a"
            }
         ]
      },
      "/actions/lasermouse" : {
         "poses" : [
            {
               "output" : "/actions/lasermouse/in/Pointer",
               "path" : "/user/hand/right/pose/tip"
            }
         ],
         "sources" : [
            {
               "inputs" : {
                  "click" : {
                     "output" : "/actions/lasermouse/in/LeftClick"
                  }
               },
               "mode" : "trigger",
               "path" : "/user/hand/right/input/trigger"
            }
         ]
      },
      "/actions/chaperone" : {
         "sources" : [
            {
               "inputs" : {
                  "click" : {
                     "output" : "/actions/chaperone/in/ShowBounds"
                  }
               },
               "mode" : "button",
               "path" : "/user/head/input/proximity"
            }
         ]
      }
   },
   "controller_type" : "generic_hmd",
   "description" : "Contrôles du casque générique",
   "name" : "Generic HMD compositor bindings",
   "app_key" : "openvr.component.vrcompositor",
   "category" : "steamvr_input",
   "options" : {},
   "simulated_actions" : [],
   "action_manifest_version" : 0
}
)json";

// The file above after the patch: sorted, indent 4, SteamVR's other action sets
// kept, its own system and laser-mouse entries replaced by the head button's.
inline constexpr const char* kPatchedGenericHmdHead = R"json({
    "action_manifest_version": 0,
    "app_key": "openvr.component.vrcompositor",
    "bindings": {
        "/actions/chaperone": {
            "sources": [
                {
                    "inputs": {
                        "click": {
                            "output": "/actions/chaperone/in/ShowBounds"
                        }
                    },
                    "mode": "button",
                    "path": "/user/head/input/proximity"
                }
            ]
        },
)json";

// The kept mirror set sorts between the laser-mouse entries and the system entry, so it goes
// between those two fragments in the patched file.
inline constexpr const char* kPatchedGenericHmdMiddle = R"json(        "/actions/mirror": {
            "sources": [
                {
                    "inputs": {
                        "click": {
                            "output": "/actions/mirror/in/ToggleMirror"
                        }
                    },
                    "mode": "button",
                    "path": "/user/hand/right/input/a"
                }
            ]
        },
)json";

// Steam's other top-level members in sorted order, with the marker added between options and
// simulated_actions, again with no trailing newline.
inline constexpr const char* kPatchedGenericHmdTail = R"json(    "category": "steamvr_input",
    "controller_type": "generic_hmd",
    "description": "Contrôles du casque générique",
    "name": "Generic HMD compositor bindings",
    "options": {},
    "ravelt_patched_v2": true,
    "simulated_actions": []
})json";

}  // namespace ravelt::bindings::testing
