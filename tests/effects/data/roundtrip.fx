// Every kind of line the header knows, with defaults on every value
// parameter, so that a COLLADA round trip has nothing to fill in.
// [KEST_BEGIN]
// title Round <trip> & "quotes" 'too'
// subject Effects
// comments a;b
// cflag FOG
// cflag NORMALMAP
// config techniques : depth shadow
// config tangents
// config render : glow
// config baseMaterial : transparent_one_one
// function vertexMain : vsMain
// function pixelMain : psMain
// float4x4 world : 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1 : both
// float4 tint : 1,0.5,0.25,1 : pixel color divider
// float3 light : 0,1,0
// float2 scale : 2,2 : vertex
// float rough : 0.5 : pixel percent
// int count : 3 : pixel
// bool lit : 1 : pixel divafter
// texture : Color : repeat srgb trilinear
// texture 2 : maps/env.dds : cube clamp_to_edge noMipMap
// texture height : height map.png : vertex clamp_v filterPoint r32f
// texture screen : BackRTT[0] : preset linear image
//KEST_PP:D:TECH_SHADOW:// config depth_func : LEQUAL
//KEST_PP:D:TECH_DEPTH:// config depth_mask : false
// config point_size_enable
// [KEST_END]
