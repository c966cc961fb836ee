#pragma once
// The reader of editor configuration files. Nothing reads such files in
// this system: what remains is the list of configuration files loaded and
// the shell of the loader thread, which never starts.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/Ref.h"

namespace editordata {

class DataReaderHelper : public vane::Ref {
 public:
  static DataReaderHelper* getInstance();
  // Ends the instance; the next getInstance makes a new one.
  static void purge();

  // Drops `path` from the loaded configuration files (nothing when absent).
  void removeConfigFile(const std::string& path);
  static void addConfigFile(const std::string& path);
  static const std::vector<std::string>& getConfigFileList() { return s_configFileList; }

 protected:
  DataReaderHelper() = default;
  ~DataReaderHelper() override;

 private:
  std::condition_variable _sleepCondition;
  std::mutex _sleepMutex;
  std::mutex _asyncStructQueueMutex;
  std::mutex _dataInfoMutex;
  std::mutex _addDataMutex;
  std::mutex _getFileMutex;
  std::thread* _loadingThread = nullptr;
  bool _needQuit = false;

  static std::vector<std::string> s_configFileList;
  static DataReaderHelper* s_instance;
};

}  // namespace editordata
