#pragma once
// Movies in data descriptions, described by their pictures and sound and made by the writer
// as Ogg Theora (Tools/TestVideos/TestVideoDescription.h), stored as the movie's data:
//
//   { "pathID": 50, "class": "MovieTexture",
//     "testMovie": { "width": 160, "height": 120, "framesPerSecond": 10, "frames": 20,
//                    "sound": { "sineHz": [3000], "seconds": 2 } } }
//
// The object's "values" then apply on top (its name, "m_Loop", its audio clip).

// Lets data descriptions hold movies as above (the writer reads the "testMovie" key of
// MovieTexture objects).
void RegisterMovieDescription();
