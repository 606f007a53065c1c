/*
 * Registers a writer that stores a generated test video as a MovieTexture. It starts from the
 * class's default values, replaces the movie data and encodes the result by the type tree.
 */
#include "Tools/DataWriter/Video/MovieDescription.h"

#include "Runtime/Video/MovieTexture.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/StoredValueJson.h"
#include "Tools/TestVideos/TestVideoDescription.h"

namespace
{
typedef nlohmann::ordered_json Json;

bool WriteTestMovie(const Json& description, TypeTree& tree, Bytes& native, std::string& error)
{
    TestVideo video;
    Json values;
    // The description is parsed first, so a bad one fails before the defaults and the tree are
    // fetched.
    if (!TestVideoFromJson(description, video, error) || !DefaultsOfClass(MovieTexture::kClassID, tree, values, error))
        return false;
    // Only this field is replaced; the others keep their defaults.
    values["m_MovieData"] = Json{{"Array", WriteTestVideo(video)}};
    return EncodeStoredValues(tree, values, native, error);
}
} // namespace

void RegisterMovieDescription()
{
    RegisterCompactObjectWriter(MovieTexture::kClassID, "testMovie", &WriteTestMovie,
                                {"testMovie", DescriptionValueKind::kAny,
                                 "a generated Theora movie: \"width\", \"height\", \"framesPerSecond\" and "
                                 "\"frames\" (positive whole numbers) and an optional \"sound\" (a test tone)"});
}
