// The app library; its parts live beside this file.
