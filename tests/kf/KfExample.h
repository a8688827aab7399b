// The example file of the KF text form, used by the parser and tool tests.
#pragma once

inline constexpr const char* kExample = "# exported scene\n"
                                        "{ Scene\n"
                                        "{ SceneInfo\n"
                                        "frameStart I4 0\n"
                                        "framesPerSecond FP 30.0\n"
                                        "}\n"
                                        "position FP_C [\n"
                                        "RUN 100 0.0\n"
                                        "DAT 2 1.5 1.75\n"
                                        "]\n"
                                        "name STR \"Light 1\"\n"
                                        "}\n";
