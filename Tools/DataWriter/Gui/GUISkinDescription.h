#pragma once
// GUI skins in data descriptions: a script component whose script is the engine assembly's
// "GUISkin" class, its styles given as that class's stored fields.
//
//   { "pathID": 11000, "class": "MonoBehaviour", "typeKey": -12001,
//     "guiSkin": { "m_Font": { "m_FileID": 0, "m_PathID": 10102 },
//                  "m_button": { "m_Normal": { "background": { "m_FileID": 0, "m_PathID": 11006 },
//                                              "textColor": { "r": 1, "g": 1, "b": 1, "a": 1 } },
//                                "m_Border": { "left": 6, "right": 6, "top": 6, "bottom": 6 }, ... }, ... },
//     "values": { "m_Name": "GameSkin", "m_Script": { "m_FileID": 0, "m_PathID": 12001 } } }
//
// The component gets the skin's font and its twenty built-in styles (every style field,
// each state's background and text colour, the four offsets); whatever "guiSkin" leaves out
// keeps the values a new style has. The stored tree names the fields and classes as the
// script runtime stores them, so the player reads them back into the skin's instance; its
// custom styles and settings are not stored and keep the class's own. The skin needs no
// script runtime in the writer.

// Lets descriptions hold skins (the "guiSkin" key of MonoBehaviour objects).
void RegisterGUISkinDescription();
